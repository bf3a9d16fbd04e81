/*
 * Finds the Documents folder from environment variables read at each call: USERPROFILE first, then
 * XDG_DOCUMENTS_DIR as it stands, then HOME.
 */
#include "platform/documents.h"

#include <cstdlib>

namespace velmora::platform {

namespace {

std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<std::filesystem::path> documents_folder()
{
    // Any set USERPROFILE wins, even an empty one, which gives the relative path "Documents".
    if (auto profile = variable("USERPROFILE")) return std::filesystem::path(*profile) / "Documents";
    if (auto documents = variable("XDG_DOCUMENTS_DIR"); documents && !documents->empty()) {
        return std::filesystem::path(*documents);
    }
    if (auto home = variable("HOME"); home && !home->empty()) return std::filesystem::path(*home) / "Documents";
    return std::nullopt;
}

}  // namespace velmora::platform
