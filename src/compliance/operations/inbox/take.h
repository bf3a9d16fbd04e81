#pragma once

// The first step of a poll: inbox files are claimed (moved without replacing into this poll's
// claim folder) and read, within the poll's share, and the claims flushed to the disk.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "compliance/operations/inbox/claims.h"
#include "compliance/register/records.h"
#include "platform/safe_files.h"

namespace velmora {

// Finishes the claims of interrupted polls, then claims and reads new inbox files within
// `limits`, writes the reasons of refused files beside them and flushes the folders once, all in
// the inbox's `folders` as the poll opened them (open_inbox_folders). Moves nothing out of the
// claim folder. New files are taken in name order, but for those that `held` (the last poll's
// InboxBatch::held) names, which are looked at again in turn.
InboxBatch take_inbox_files(std::shared_ptr<const inbox_detail::InboxFolders> folders, std::uint64_t now,
                            const std::vector<EventRecord>& events, const platform::FileOperations& files,
                            const PollLimits& limits, const HeldInboxFiles& held);

// The ".json" files waiting in the inbox, those placed by hand in "inbox/claimed" and the files
// left claimed by an interrupted poll.
std::size_t files_waiting(const std::filesystem::path& data_dir);

}  // namespace velmora
