/*
 * Opens an outside address through the platform's URL handler as a detached process, then reports
 * either success or the start error in the window's status line.
 */
#include "compliance/exports/web_links.h"

#include "platform/process.h"
#include "platform/programs.h"

namespace velmora {

void open_link(Window* window, const std::string& address)
{
    if (window == nullptr) return;
    const auto command = platform::url_handler_command(address);
    if (auto error = platform::start_detached(command.program, command.arguments)) {
        window->set_status_text("Impossibile aprire la pagina: " + *error);
    } else {
        window->set_status_text("Pagina aperta nel browser.");
    }
}

}  // namespace velmora
