/*
 * Reads environment variables and derives the per-user data folder and the temporary folder from
 * them, with fixed fallbacks.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <system_error>

namespace velmora::platform {

std::optional<std::string> environment_variable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> application_data_folder()
{
    if (auto appdata = environment_variable("APPDATA")) return std::filesystem::path(*appdata);
    // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
    if (auto xdg = environment_variable("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        return std::filesystem::path(*xdg);
    }
    // Without an absolute XDG_DATA_HOME, HOME gives ~/.local/share; an empty HOME gives nothing.
    if (auto home = environment_variable("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
    return std::nullopt;
}

std::filesystem::path temporary_folder()
{
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    // Any failure of temp_directory_path falls back to /tmp, so callers always get a path.
    if (error) return "/tmp";
    return folder;
}

}  // namespace velmora::platform
