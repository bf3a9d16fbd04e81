/*
 * Finds outside programs on POSIX. find_on_path walks PATH's absolute folders in order and gives
 * the first regular file this process may execute. pdf_browser_stand_in asks it for each browser
 * name in turn. The address and folder commands both pass their one argument to xdg-open.
 */
#include "platform/programs.h"

#include <unistd.h>

#include <system_error>

#include "platform/environment.h"

namespace velmora::platform {

namespace {

bool is_executable_file(const std::filesystem::path& path)
{
    std::error_code ec;
    // Both must hold: a folder with its execute bit fails is_regular_file, and a file without X_OK
    // fails access.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_on_path(std::string_view name)
{
    // A name with a slash is already a path rather than something to look up on PATH, so it is
    // refused, as is an empty one.
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const std::string path = environment_variable("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::string_view folders = path;
    while (true) {
        const auto colon = folders.find(':');
        // With no colon, substr takes the rest; "/usr/bin:" gives "/usr/bin", then an empty entry,
        // which is skipped.
        const std::string_view folder = folders.substr(0, colon);
        // Empty and relative entries name the current folder, whose programs are not ours to run.
        if (folder.starts_with('/')) {
            const auto candidate = std::filesystem::path(folder) / name;
            if (is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

// No Edge here: a Chromium-family browser takes the same arguments.
std::optional<std::filesystem::path> detail::pdf_browser_stand_in()
{
    for (const char* name : {"chromium", "google-chrome", "microsoft-edge"}) {
        if (auto found = find_on_path(name)) return found;
    }
    return std::nullopt;
}

Command url_handler_command(const std::string& address)
{
    return {"xdg-open", {address}};
}

Command file_manager_command(const std::filesystem::path& folder)
{
    return {"xdg-open", {folder.string()}};
}

}  // namespace velmora::platform
