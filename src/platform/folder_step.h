#pragma once

// One folder made by the system: the step under the shared walk of make_folders.

#include <filesystem>
#include <system_error>

namespace velmora::platform::detail {

enum class FolderStep {
    made,            // made now, or a folder was there already
    parent_missing,  // its parent does not exist yet
    failed,
};

struct FolderMade {
    FolderStep step = FolderStep::failed;
    std::error_code error;  // the system's, unless `made`
};

// Makes the one folder `folder` (private to the user where the system has modes).
FolderMade make_one_folder(const std::filesystem::path& folder);

}  // namespace velmora::platform::detail
