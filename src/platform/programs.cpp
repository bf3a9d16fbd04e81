#include "platform/programs.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace velmora::platform {

std::optional<std::filesystem::path> find_pdf_browser()
{
    for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles"}) {
        const auto root = environment_variable(variable);
        // An unset or empty variable would give a relative path, so it is skipped.
        if (!root || root->empty()) continue;
        const auto edge = utf8_path(*root) / "Microsoft" / "Edge" / "Application" / "msedge.exe";
        if (file_status(edge).kind == FileKind::regular) return edge;
    }
    return detail::pdf_browser_stand_in();
}

}  // namespace velmora::platform
