/*
 * Turns OS error numbers and error codes into messages that carry the system's text and the
 * number, and converts paths to and from text, with the native bytes taken as they are.
 */
#include "platform/os_error.h"

namespace velmora::platform {

std::string os_error_text(int errno_value)
{
    return std::system_category().message(errno_value) + " (os error " + std::to_string(errno_value) + ")";
}

std::string os_error_text(const std::error_code& error)
{
    // System and generic codes hold an errno value, so they get the text with its number; any
    // other category gives only its own message.
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        return os_error_text(error.value());
    }
    return error.message();
}

// POSIX texts keep no place for the file they are about.
std::string os_error_text(const std::error_code& error, std::string_view) { return os_error_text(error); }

std::string display_path(const std::filesystem::path& path)
{
    return lossy_utf8(path.native());
}

std::string path_utf8(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path utf8_path(std::string_view text) { return std::filesystem::path(std::string(text)); }

}  // namespace velmora::platform
