/*
 * Picks the user's Documents folder from the environment: a Windows-style profile first, then an
 * absolute XDG_DOCUMENTS_DIR, then HOME, and gives nothing when none applies.
 */
#include "platform/documents.h"

#include "platform/environment.h"

namespace velmora::platform {

std::optional<std::filesystem::path> documents_folder()
{
    if (auto profile = environment_variable("USERPROFILE")) return std::filesystem::path(*profile) / "Documents";
    // Like the other XDG folders, a relative value is ignored.
    if (auto documents = environment_variable("XDG_DOCUMENTS_DIR"); documents && documents->starts_with('/')) {
        return std::filesystem::path(*documents);
    }
    // An empty HOME is skipped, so no relative Documents path results.
    if (auto home = environment_variable("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / "Documents";
    }
    return std::nullopt;
}

}  // namespace velmora::platform
