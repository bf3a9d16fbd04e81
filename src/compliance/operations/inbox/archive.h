#pragma once

// The last step of a poll, after its records are saved: each claimed file goes to "processed",
// or to "rejected" with its reason file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "compliance/operations/inbox/claims.h"
#include "compliance/result.h"
#include "platform/safe_files.h"

namespace velmora {

struct InboxArchive {
    std::size_t rejected = 0;  // refused files moved to "rejected" with their reason file
    std::vector<std::pair<std::filesystem::path, std::string>> reason_files;  // where each went, its text
    MaybeError failure;        // the move that stopped it
    std::size_t held = 0;      // files another program holds, left in their claim folder
};
// Moves the files of a batch, in order, to "processed" or to "rejected" with their reason
// files, then removes the claim folders left empty. Goes on in the folders the poll held open
// (batch.folders), or opens them when there are none. Stops at the first move that fails, and
// before the first when a folder is not the user's own; a file gone meanwhile is passed over,
// and one that another program holds without sharing its deletion (Windows) stays in its claim
// folder, with its reason, for a later poll.
InboxArchive archive_inbox_files(const std::filesystem::path& data_dir, const InboxBatch& batch, std::uint64_t now,
                                 const platform::FileOperations& files = platform::system_files());

}  // namespace velmora
