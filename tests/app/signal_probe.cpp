// The application as it starts for a user, with one operation checked as soon as its first
// frame is drawn; then it says "pronto" on its output and runs until something ends it.
// While a file named "salvataggi-rifiutati" lies in APPDATA, every file it writes fails at
// its flush, as on a disk that fails.

#include <QMetaObject>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/files.h"
#include "run_driver.h"

int main(int argc, char** argv)
{
    const char* appdata = std::getenv("APPDATA");
    const std::filesystem::path refusing = std::filesystem::path(appdata != nullptr ? appdata : ".") / "salvataggi-rifiutati";
    velmora::platform::set_write_step_probe([refusing](velmora::platform::WriteStep step) {
        std::error_code ignored;
        const bool refused = step == velmora::platform::WriteStep::flush && std::filesystem::exists(refusing, ignored);
        return refused ? std::make_error_code(std::errc::io_error) : std::error_code();
    });
    auto options = velmora::testing::on_first_frame([](velmora::app::QtWindow& window) {
        window.set_op_system("Assistente clienti");
        window.set_op_ai_interaction(true);
        QMetaObject::invokeMethod(window.root(), "get_operation_result");
        std::printf("pronto\n%s\n", window.status_text().c_str());
        std::fflush(stdout);
    });
    return velmora::app::exit_code_for(velmora::app::run(argc, argv, options), std::cerr);
}
