#pragma once

// The user's Documents folder.

#include <filesystem>
#include <optional>

namespace velmora::platform {

// USERPROFILE joined with "Documents" when USERPROFILE is set (whatever its value);
// otherwise, on systems other than Windows, XDG_DOCUMENTS_DIR when it is an absolute path, else
// HOME joined with "Documents"; none when none is known.
// Read anew at every call.
std::optional<std::filesystem::path> documents_folder();

}  // namespace velmora::platform
