#pragma once

// Environment variables and the folders they locate.

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::platform {

// The value of an environment variable in UTF-8 (on Windows read in UTF-16 and converted):
// none when it is not set, the text (maybe empty) when it is.
std::optional<std::string> environment_variable(const char* name);

// The user's application-data folder: APPDATA exactly as set (an empty value too, which is then a
// relative path); when it is not set, none on Windows, elsewhere the per-user data folder of
// this system (XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share). None when
// no such folder can be named.
std::optional<std::filesystem::path> application_data_folder();

// The system's temporary folder (TMPDIR or /tmp; on Windows GetTempPathW's).
std::filesystem::path temporary_folder();

}  // namespace velmora::platform
