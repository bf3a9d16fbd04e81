#pragma once

// Finishing what an interrupted poll left in the claim folders: files whose records the
// register holds are archived, the others read and recorded again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "compliance/operations/inbox/claims.h"
#include "compliance/register/records.h"
#include "platform/safe_files.h"

namespace velmora {

// Start-up's part of finishing an interrupted poll: claimed files whose records are in the
// register are archived; files not yet recorded wait for the next poll, and failures are left
// to it. A slice at a time, so that thousands of claim folders never hold the window: the
// claim folders from the second `from` on, within the share of `limits` (as a poll's). Gives
// the second to go on from, or nothing once every claim folder has been looked at.
std::optional<std::uint64_t> archive_recorded_claims(const std::filesystem::path& data_dir,
                                                     const std::vector<EventRecord>& events, std::uint64_t now,
                                                     std::uint64_t from, const PollLimits& limits,
                                                     const platform::FileOperations& files = platform::system_files());

namespace inbox_detail {

// What lies in "inbox/claimed" as the poll begins; nothing when the poll stops. The keys of the
// files in this second's claim folders are this poll's then, and files placed there by hand
// are back in the inbox.
std::optional<ClaimEntries> interrupted_claims(Claims& claims);

// The poll's part: what interrupted polls left claimed goes into the batch, archived only when
// recorded, else read again where it lies (or moved into this poll's claim folder when it
// cannot be).
void finish_interrupted_claims(Claims& claims, ClaimEntries& entries);

}  // namespace inbox_detail
}  // namespace velmora
