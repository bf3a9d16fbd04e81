#pragma once

// Texts of operating-system failures and of file names, as they go into user messages.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::platform {

// "{system message} (os error {code})", e.g. "No such file or directory (os error 2)". On
// Windows the Windows error of the same cause ("File not found (os error 2)"); an errno value
// with none gives its text alone.
std::string os_error_text(int errno_value);

// The same for an error reported through std::error_code (std::filesystem); errors that do not
// come from the system give their own message. On Windows every text is the Windows one: an
// errno value is told as the Windows error of the same cause, with its code.
std::string os_error_text(const std::error_code& error);

// The same, with `subject` (the file or program the error is about) filling the places that
// the system's text keeps for it ("%1" on Windows); without one those places are left out.
std::string os_error_text(const std::error_code& error, std::string_view subject);

// Length of the valid UTF-8 sequence that starts at s[i] (i < s.size()), or 0 with `bad` set to
// the length of the maximal invalid part there.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad);

// Whether the bytes are valid UTF-8 text throughout.
bool valid_utf8(std::string_view bytes);

// UTF-8 text with every invalid sequence replaced by U+FFFD (one per maximal invalid part).
std::string lossy_utf8(std::string_view bytes);

// A path as it is shown in a message: its bytes as text, invalid sequences replaced. On
// Windows the path is shown exactly as joined (backslashes where joined by the system).
std::string display_path(const std::filesystem::path& path);

// The path as the program's own strings hold names: its bytes on POSIX, UTF-8 on Windows.
// utf8_path makes the same path of it again.
std::string path_utf8(const std::filesystem::path& path);

// A path made from UTF-8 text. A plain std::string would be read in the ANSI code page on
// Windows, which silently changes every character outside it.
std::filesystem::path utf8_path(std::string_view text);

}  // namespace velmora::platform
