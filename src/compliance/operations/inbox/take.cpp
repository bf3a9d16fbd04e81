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

// Looks at one new file: claims and reads it, or leaves it in the inbox. True when another
// program holds it. `known`: the last polls found it held; a look that finds a file held that
// was not is counted in the held files' own share of the poll.
bool look_at_new_file(Claims& claims, platform::FolderEntry& entry, bool known)
{
    claims.look_at_new_file();
    // A name no path can hold, with no other name to reach the file by, stays; the poll names it.
    if (!entry.reachable) {
        claims.leave_in_inbox(entry.name);
        return false;
    }
    const fs::path& path = entry.path;
    // A file its writer still has open is left in the inbox, untouched, until the writer lets
    // go: claimed, it would only go back, two moves written through to the disk each poll, and
    // its name would wait as reserved.
    bool held = claims.files().held_for_writing(claims.folders().inbox, path.filename());
    if (!held) {
        // A name whose key is recorded or claimed in this second already waits for the next
        // one: a record is told by its second and its name's key. The records carry the name
        // itself, not the look-alike it is claimed under.
        std::string source = std::move(entry.name);
        const std::string key = claim_key(source);
        const std::size_t held_before = claims.claims_held();
        if (claim_and_read(claims, claims.folders().inbox, path, entry.usable_name, std::move(source), key)) {
            claims.inbox_changed();
        }
        held = claims.claims_held() > held_before;
    }
    if (held && !known) claims.found_held();
    return held;
}

// New files, in name order, as far as the poll's share goes. Files the last polls found held
// by another program are passed by, costing nothing, so that they never keep the polls from
// the free files after them; they are looked at again in turn: one first at every poll, more
// once the free files leave room in the share. A file let go is thus taken within as many
// polls as files are held, and within one pass over them while the inbox holds no more free
// files than a share.
void claim_new_files(Claims& claims, std::vector<platform::FolderEntry>& paths, const HeldInboxFiles& held_before)
{
    claims.begin_new_files(paths.size());
    const auto name_of = [](const platform::FolderEntry& entry) { return platform::path_utf8(entry.usable_name); };
    // Which files were held (both lists are in name order), from the one after the last looked
    // at again, round to the start.
    std::vector<std::size_t> known;
    std::vector<bool> was_held(paths.size(), false);
    auto before = held_before.names.begin();
    for (std::size_t i = 0; i < paths.size() && before != held_before.names.end(); ++i) {
        const std::string name = name_of(paths[i]);
        before = std::lower_bound(before, held_before.names.end(), name);
        if (before != held_before.names.end() && *before == name) {
            known.push_back(i);
            was_held[i] = true;
        }
    }
    const auto after = std::partition_point(known.begin(), known.end(), [&](std::size_t i) {
        return name_of(paths[i]) <= held_before.looked_again_after;
    });
    std::rotate(known.begin(), after, known.end());

    HeldInboxFiles now_held;
    now_held.looked_again_after = held_before.looked_again_after;
    std::vector<bool> held = was_held;  // as far as this poll knows
    std::size_t looked_again = 0;
    const auto share_spent = [&] { return !claims.more() || claims.new_files_spent(); };
    const auto look_again = [&] {
        const std::size_t i = known[looked_again++];
        now_held.looked_again_after = name_of(paths[i]);
        held[i] = look_at_new_file(claims, paths[i], true);
    };
    if (!known.empty() && !share_spent()) look_again();
    for (std::size_t i = 0; i < paths.size() && !share_spent(); ++i) {
        if (was_held[i]) continue;
        held[i] = look_at_new_file(claims, paths[i], false);
    }
    while (looked_again < known.size() && !share_spent()) look_again();
    if (claims.stopped()) return;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (held[i]) now_held.names.push_back(name_of(paths[i]));
    }
    claims.held_in_inbox(std::move(now_held));
}

}  // namespace
}  // namespace inbox_detail

InboxBatch take_inbox_files(std::shared_ptr<const inbox_detail::InboxFolders> folders, std::uint64_t now,
                            const std::vector<EventRecord>& events, const platform::FileOperations& files,
                            const PollLimits& limits, const HeldInboxFiles& held)
{
    inbox_detail::Claims claims(std::move(folders), now, events, files, limits);
    std::optional<inbox_detail::ClaimEntries> leftovers = inbox_detail::interrupted_claims(claims);
    if (!leftovers) return claims.take_batch();
    auto paths = inbox_detail::inbox_files(claims.folders().inbox);
    if (!paths) {
        claims.stop(paths.error());
        return claims.take_batch();
    }
    claims.note_new_files(paths.value().size());
    inbox_detail::finish_interrupted_claims(claims, *leftovers);
    if (!claims.stopped()) inbox_detail::claim_new_files(claims, paths.value(), held);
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
