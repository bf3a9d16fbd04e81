#include "compliance/operations/inbox/take.h"

#include <algorithm>
#include <utility>

#include "compliance/operations/inbox/names.h"
#include "compliance/operations/inbox/recovery.h"
#include "platform/files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace inbox_detail {

namespace {

// New files, in name order, as far as the poll's share goes. A poll that left files held by
// their writers and ran out of its share notes where it stopped, and the next one goes on from
// the first name after it round to the start: held files never keep the polls from those after
// them, and where none is held the order stays the names'.
void claim_new_files(Claims& claims, std::vector<platform::FolderEntry>& paths, std::string_view resume_after)
{
    claims.begin_new_files(paths.size());
    const auto name_of = [](const platform::FolderEntry& entry) { return platform::path_utf8(entry.usable_name); };
    if (!resume_after.empty()) {
        const auto after = std::partition_point(paths.begin(), paths.end(), [&](const platform::FolderEntry& entry) {
            return name_of(entry) <= resume_after;
        });
        std::rotate(paths.begin(), after, paths.end());
    }
    bool left_held = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        platform::FolderEntry& entry = paths[i];
        if (!claims.more() || claims.new_files_spent()) {
            if (left_held) claims.resume_after(name_of(paths[i - 1]));
            break;
        }
        claims.look_at_new_file();
        // A name no path can hold, with no other name to reach the file by, stays; the poll
        // names it.
        if (!entry.reachable) {
            claims.leave_in_inbox(entry.name);
            continue;
        }
        const fs::path& path = entry.path;
        // A file its writer still has open is left in the inbox, untouched, until the writer
        // lets go: claimed, it would only go back, two moves written through to the disk each
        // poll, and its name would wait as reserved.
        if (claims.files().held_for_writing(claims.folders().inbox, path.filename())) {
            left_held = true;
            continue;
        }
        // A name whose key is recorded or claimed in this second already waits for the next
        // one: a record is told by its second and its name's key. The records carry the name
        // itself, not the look-alike it is claimed under.
        std::string source = std::move(entry.name);
        const std::string key = claim_key(source);
        if (claim_and_read(claims, claims.folders().inbox, path, entry.usable_name, std::move(source), key)) {
            claims.inbox_changed();
        }
    }
}

}  // namespace
}  // namespace inbox_detail

InboxBatch take_inbox_files(const fs::path& data_dir, std::uint64_t now, const std::vector<EventRecord>& events,
                            const platform::FileOperations& files, const PollLimits& limits,
                            std::string_view resume_after)
{
    inbox_detail::Claims claims(data_dir, now, events, files, limits);
    if (!claims.open_folders()) return claims.take_batch();
    std::optional<inbox_detail::ClaimEntries> leftovers = inbox_detail::interrupted_claims(claims);
    if (!leftovers) return claims.take_batch();
    auto paths = inbox_detail::inbox_files(claims.folders().inbox);
    if (!paths) {
        claims.stop(paths.error());
        return claims.take_batch();
    }
    claims.note_new_files(paths.value().size());
    inbox_detail::finish_interrupted_claims(claims, *leftovers);
    if (!claims.stopped()) inbox_detail::claim_new_files(claims, paths.value(), resume_after);
    // The claims are on the disk before any record of them is: a claim lost in a power cut
    // would otherwise bring back into the inbox a file whose records are saved.
    if (!claims.stopped()) claims.flush();
    return claims.take_batch();
}

std::size_t files_waiting(const fs::path& data_dir)
{
    std::size_t count = 0;
    platform::OpenFolder inbox;
    if (platform::open_own_folder(data_dir / "inbox", inbox)) return count;
    if (auto paths = inbox_detail::inbox_files(inbox)) count += paths.value().size();
    platform::OpenFolder claimed;
    if (platform::open_own_folder(inbox, "claimed", claimed)) return count;
    if (auto entries = inbox_detail::claim_entries(claimed)) {
        count += entries.value().strays.size();
        for (const inbox_detail::ClaimEntries::Folder& entry : entries.value().folders) {
            inbox_detail::ClaimFolder folder;
            if (inbox_detail::list_claim_folder(claimed, entry, folder) == inbox_detail::ClaimListing::listed) {
                count += folder.files.size();
            }
        }
    }
    return count;
}

}  // namespace velmora
