#include "platform/programs.h"

#include <system_error>

#include "platform/environment.h"
#include "platform/os_error.h"

namespace velmora::platform {

std::optional<std::filesystem::path> find_pdf_browser()
{
    for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles"}) {
        const auto root = environment_variable(variable);
        if (!root) continue;
        const auto edge = utf8_path(*root) / "Microsoft/Edge/Application/msedge.exe";
        std::error_code ec;
        if (std::filesystem::exists(edge, ec)) return edge;
    }
    for (const char* name : {"chromium", "google-chrome", "microsoft-edge"}) {
        if (auto found = find_on_path(name)) return found;
    }
    return std::nullopt;
}

}  // namespace velmora::platform
