#include "compliance/operations/inbox/take.h"

#include <algorithm>
#include <utility>

#include "compliance/operations/inbox/names.h"
#include "compliance/operations/inbox/read.h"
#include "compliance/operations/inbox/recovery.h"
#include "compliance/register/register_file.h"
#include "platform/files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace inbox_detail {

Claims::Claims(const fs::path& data_dir, std::uint64_t now, const std::vector<EventRecord>& events,
               const platform::FileOperations& files, const PollLimits& limits)
    : started(std::chrono::steady_clock::now()), data_dir(data_dir), now(now), files(files), limits(limits),
      inbox(data_dir / "inbox"), claim(claim_root(data_dir) / std::to_string(now)), in_claim(claim),
      in_rejected(inbox / "rejected"), recorded(events)
{
}

bool Claims::make_claim_folder()
{
    if (claim_folder_made) return true;
    // Zeros before the second name the same second: where something else lies at this second's
    // name (a file, a link), the poll claims into the next such name and the entry stays where
    // it is, named as the poll goes through "claimed".
    for (std::string name = std::to_string(now); name.size() <= max_second_digits; name.insert(0, 1, '0')) {
        const fs::path candidate = claim_root(data_dir) / name;
        if (platform::file_status(candidate, false).kind == platform::FileKind::missing) {
            // Moved, not made: its room in the file system is there already. Should that fail,
            // the folder is made as usual.
            const bool taken_over =
                !spare_claim_folder.empty() && !files.rename_no_replace(spare_claim_folder, candidate);
            if (taken_over) {
                spare_claim_folder.clear();
            } else if (MaybeError failure = make_folder(candidate)) {
                // Something else put there meanwhile is passed over as any other.
                if (platform::file_status(candidate, false).kind == platform::FileKind::missing) {
                    batch.failure = std::move(failure);
                    return false;
                }
            }
        }
        if (platform::file_status(candidate, false).kind != platform::FileKind::folder) continue;
        claim = candidate;
        in_claim = platform::PathsIn(claim);
        claim_folder_made = true;
        batch.claim_folders.push_back(claim);
        return true;
    }
    // Every such name taken: this second's claims wait for the next poll.
    more = false;
    return false;
}

bool Claims::reserve(const std::string& key)
{
    return !recorded.contains(now, key) && claimed_keys.insert(key).second;
}

std::chrono::steady_clock::duration Claims::elapsed() const { return std::chrono::steady_clock::now() - started; }

bool Claims::leftovers_spent(std::size_t visited) const
{
    const bool halved = new_files_waiting;
    const std::size_t files_share = halved ? std::max<std::size_t>(1, limits.files / 2) : limits.files;
    const auto time_share = halved ? limits.file_work / 2 : limits.file_work;
    return batch.files.size() >= files_share || recorded_taken >= recorded_claims_per_share ||
           (visited >= limits.files_at_least && elapsed() >= time_share);
}

bool Claims::new_files_spent() const
{
    return batch.files.size() >= limits.files ||
           (batch.files.size() - before_new_files >= limits.files_at_least && elapsed() >= limits.file_work);
}

bool claim_waits(const std::error_code& error)
{
    return error == std::errc::file_exists || gone(error) || platform::held_by_another_program(error);
}

bool claim_and_read(Claims& claims, const fs::path& file, const fs::path& name, std::string source,
                    const std::string& key)
{
    InboxBatch& batch = claims.batch;
    if (!claims.reserve(key) || !claims.make_claim_folder()) return false;
    fs::path destination = claims.in_claim(name);
    if (const std::error_code error = claims.files.rename_no_replace(file, destination)) {
        if (claim_waits(error)) return false;
        // The system refuses the name itself: the file stays, and the poll names it.
        if (platform::name_refused(error)) {
            batch.left_in_inbox.push_back(std::move(source));
            return false;
        }
        batch.failure = move_failure(file, destination, error);
        return false;
    }
    claims.more = read_claimed(claims, std::move(destination), name, std::move(source), claims.now);
    return true;
}

namespace {

// New files, in name order, as far as the poll's share goes.
void claim_new_files(Claims& claims, std::vector<platform::FolderEntry>& paths)
{
    InboxBatch& batch = claims.batch;
    claims.before_new_files = batch.files.size();
    // Room for the files the share can take at once: a batch grown a file at a time moves them
    // all again at every step, and each large step makes the heap sort out every small block
    // freed. An idle poll reserves nothing.
    batch.files.reserve(std::min(claims.limits.files, batch.files.size() + paths.size()));
    for (platform::FolderEntry& entry : paths) {
        if (claims.stopped() || !claims.more || claims.new_files_spent()) break;
        // A name no path can hold, with no other name to reach the file by, stays; the poll
        // names it.
        if (!entry.reachable) {
            batch.left_in_inbox.push_back(entry.name);
            continue;
        }
        const fs::path& path = entry.path;
        // A file its writer still has open is left in the inbox, untouched, until the writer
        // lets go: claimed, it would only go back, two moves written through to the disk each
        // poll, and its name would wait as reserved.
        if (claims.files.held_for_writing(path)) continue;
        // A name whose key is recorded or claimed in this second already waits for the next
        // one: a record is told by its second and its name's key. The records carry the name
        // itself, not the look-alike it is claimed under.
        std::string source = std::move(entry.name);
        const std::string key = claim_key(source);
        if (claim_and_read(claims, path, entry.usable_name, std::move(source), key)) claims.claimed_from_inbox = true;
    }
}

// The claims are on the disk before any record of them is: a claim lost in a power cut
// would otherwise bring back into the inbox a file whose records are saved.
void flush_claims(Claims& claims)
{
    std::vector<fs::path> to_flush;
    if (claims.claimed_from_inbox) to_flush.push_back(claims.inbox);
    // Files read where an interrupted poll left them are flushed with their folder (recovery.cpp).
    if (claims.claim_folder_made) {
        to_flush.push_back(claims.claim);
        to_flush.push_back(claims.claim.parent_path());
    }
    for (const fs::path& folder : to_flush) {
        if (const std::error_code error = platform::flush_folder(folder)) {
            claims.batch.failure = flush_failure(folder, error);
            return;
        }
    }
}

}  // namespace
}  // namespace inbox_detail

InboxBatch take_inbox_files(const fs::path& data_dir, std::uint64_t now, const std::vector<EventRecord>& events,
                            const platform::FileOperations& files, const PollLimits& limits)
{
    inbox_detail::Claims claims(data_dir, now, events, files, limits);
    std::optional<inbox_detail::ClaimEntries> leftovers = inbox_detail::interrupted_claims(claims);
    if (!leftovers) return std::move(claims.batch);
    auto paths = inbox_detail::inbox_files(claims.inbox);
    if (!paths) {
        claims.batch.failure = paths.error();
        return std::move(claims.batch);
    }
    claims.new_files_waiting = !paths.value().empty();
    inbox_detail::finish_interrupted_claims(claims, *leftovers);
    if (!claims.stopped()) inbox_detail::claim_new_files(claims, paths.value());
    if (!claims.stopped()) inbox_detail::flush_claims(claims);
    return std::move(claims.batch);
}

std::size_t files_waiting(const fs::path& data_dir)
{
    std::size_t count = 0;
    if (auto paths = inbox_detail::inbox_files(data_dir / "inbox")) count += paths.value().size();
    if (auto entries = inbox_detail::claim_entries(data_dir)) {
        count += entries.value().strays.size();
        for (const inbox_detail::ClaimEntries::Folder& entry : entries.value().folders) {
            inbox_detail::ClaimFolder folder;
            if (inbox_detail::list_claim_folder(entry, folder) == inbox_detail::ClaimListing::listed) {
                count += folder.files.size();
            }
        }
    }
    return count;
}

}  // namespace velmora
