/*
 * Gives the Documents folder under USERPROFILE, or nothing when that variable is not set.
 */
#include "platform/documents.h"

#include "platform/windows/wide.h"

namespace velmora::platform {

std::optional<std::filesystem::path> documents_folder()
{
    if (auto profile = windows::environment_variable("USERPROFILE")) return std::filesystem::path(*profile) / "Documents";
    return std::nullopt;
}

}  // namespace velmora::platform
