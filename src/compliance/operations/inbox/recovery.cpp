#include "compliance/operations/inbox/recovery.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "compliance/operations/inbox/archive.h"
#include "compliance/operations/inbox/archive_names.h"
#include "compliance/operations/inbox/claim_folders.h"
#include "compliance/operations/inbox/names.h"
#include "compliance/operations/inbox/second_keys.h"
#include "platform/file_time.h"
#include "platform/files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace inbox_detail {
namespace {

// A claimed file whose records the register holds already: archived only.
InboxFile recorded_claim(const fs::path& file, std::string source, std::uint64_t second)
{
    InboxFile done;
    done.path = file;
    done.source_file = std::move(source);
    done.second = second;
    done.recorded = true;
    return done;
}

// Nanoseconds since 1970 two seconds before `second`, as file times are kept: a second past
// what they hold stays at the end. Some file systems keep times to two seconds only.
std::int64_t claimed_at(std::uint64_t second)
{
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return platform::saturated_nanoseconds(static_cast<std::int64_t>(std::min(second, most)) - 2, 0);
}

// A refused file's reason goes into "rejected" before the file does (archive.cpp): a poll
// killed between the two moves left the reason there, under a name the file's own would have
// taken in the poll that claimed it, and no file beside it. The file follows it there; true
// when it did.
bool follow_reason_left_before(Claims& claims, const ClaimFolder& folder, const fs::path& file)
{
    const std::string name = platform::path_utf8(file.filename());
    ArchiveNames names(claims.in_rejected(), name, folder.second, true);
    const std::int64_t claimed = claimed_at(folder.second);
    const platform::OpenFolder& rejected = claims.folders().rejected;
    while (std::optional<fs::path> candidate = names.next()) {
        const fs::path file_name = candidate->filename();
        if (something_at(rejected, file_name)) continue;
        // A free name with no reason: the file would have gone there, so nothing was left.
        const fs::path reason = reason_file_of(file_name);
        if (!something_at(rejected, reason)) return false;
        // A reason older than the claim belongs to no file of this poll's.
        const std::optional<std::int64_t> written = platform::modified_nanoseconds(rejected, reason);
        if (!written || *written < claimed) continue;
        return !claims.files().rename_no_replace(folder.open, file.filename(), rejected, file_name);
    }
    return false;
}

// How many files of each key (claim_key) one second's claim folders hold.
std::unordered_map<std::string, std::size_t> files_of_each_key(const std::vector<ClaimFolder>& folders)
{
    std::unordered_map<std::string, std::size_t> count;
    for (const ClaimFolder& folder : folders) {
        for (const fs::path& file : folder.files) ++count[claim_key(source_name(file))];
    }
    return count;
}

// What became of a file an interrupted poll left claimed.
enum class Finished {
    stays,     // claimed where it is (read there, archived only, or waiting for a later poll)
    read_here, // read where it lies, its records carrying the folder's second
    gone,      // out of its folder: claimed into this poll's own, or after its reason
};

// One file an interrupted poll left claimed in `folder`, whose name has `key` and which stands as
// `holder` to the key in the folder's second. The key's holder is archived only when recorded,
// else read where it lies, once its second has come: a file of a second yet to come (a clock set
// back, a folder made by hand) is claimed into this poll's folder instead, as is any other file
// of the key, whose records carry this poll's second then.
Finished finish_claim(Claims& claims, const ClaimFolder& folder, const fs::path& file, const std::string& key,
                      SecondKeys::Holder holder)
{
    // On Windows a claimed name may be the look-alike of a name no path holds, and its records
    // carry either (the real name, or the look-alike as recorded before): the key matches both.
    std::string source = source_name(file);
    if (holder == SecondKeys::Holder::recorded) {
        claims.add_file(recorded_claim(file, std::move(source), folder.second));
        return Finished::stays;
    }
    if (!claims.more()) return Finished::stays;
    if (follow_reason_left_before(claims, folder, file)) return Finished::gone;
    fs::path name = file.filename();
    // Read where it lies: leftovers of one name in many folders are each read at once, not one
    // a second, as this poll's own folder would take them.
    if (holder == SecondKeys::Holder::file && folder.second <= claims.now()) {
        claims.read_in_place();
        read_claimed(claims, folder.open, file, name, std::move(source), folder.second);
        return Finished::read_here;
    }
    // Into this poll's claim folder, whose second its records will carry.
    const std::size_t held_before = claims.claims_held();
    if (claim_and_read(claims, folder.open, file, name, std::move(source), key)) return Finished::gone;
    if (claims.claims_held() > held_before) claims.claimed_file_held();
    return Finished::stays;
}

// The files interrupted polls left in one second's claim folders. Another file of a key its
// holder stays beside would be taken for the holder once the holder is archived: the holder is
// finished only when the others are gone, else all wait (as in the second of their claim, where
// no other file of the key can be recorded).
void finish_second(Claims& claims, std::vector<ClaimFolder>& folders, std::size_t visited_before)
{
    std::unordered_map<std::string, std::size_t> left = files_of_each_key(folders);
    std::vector<bool> to_flush(folders.size(), false);
    struct Waiting {
        std::size_t folder;
        fs::path file;
        std::string key;
        SecondKeys::Holder holder;
    };
    std::vector<Waiting> waiting;
    const auto finish = [&](std::size_t f, const fs::path& file, const std::string& key, SecondKeys::Holder holder) {
        const Finished finished = finish_claim(claims, folders[f], file, key, holder);
        // The moves out, and the claims of the files read here, are on the disk before any
        // record of them.
        if (finished != Finished::stays) to_flush[f] = true;
        if (finished == Finished::gone) --left[key];
    };
    for (std::size_t f = 0; f < folders.size() && !claims.stopped(); ++f) {
        const ClaimFolder& folder = folders[f];
        for (const fs::path& file : folder.files) {
            if (!claims.more() || claims.share().leftovers_spent(visited_before)) break;
            std::string key = claim_key(source_name(file));
            const SecondKeys::Holder holder = claims.keys().hold(folder.second, key, file);
            const bool stays_in_second = holder != SecondKeys::Holder::other &&
                                         (holder == SecondKeys::Holder::recorded || folder.second <= claims.now());
            if (stays_in_second && left[key] > 1) {
                waiting.push_back({f, file, std::move(key), holder});
            } else {
                finish(f, file, key, holder);
            }
            if (claims.stopped()) return;
        }
    }
    for (const Waiting& held : waiting) {
        if (!claims.more() || claims.share().leftovers_spent(visited_before)) break;
        if (left[held.key] == 1) finish(held.folder, held.file, held.key, held.holder);
        if (claims.stopped()) return;
    }
    // Once for each folder, and their cost counts in the poll's share: with thousands of
    // leftover folders the flushes are most of the work.
    for (std::size_t f = 0; f < folders.size(); ++f) {
        if (!to_flush[f]) continue;
        if (const std::error_code error = claims.files().flush_folder(folders[f].open)) {
            claims.stop(flush_failure(folders[f].path, error));
            return;
        }
    }
}

}  // namespace

std::optional<ClaimEntries> interrupted_claims(Claims& claims)
{
    const platform::OpenFolder& claimed = claims.folders().claimed;
    auto found = claim_entries(claimed);
    if (!found) {
        claims.stop(found.error());
        return std::nullopt;
    }
    ClaimEntries& entries = found.value();
    for (std::string& refused : entries.refused) claims.refuse_in_claims(std::move(refused));
    // The files already in this second's claim folders (a poll of this second was interrupted)
    // hold their keys before any other file is moved in. That listing is the one this poll
    // goes by: listed again later, the folder would also show the files this poll moved in
    // from older folders, and they would be read twice.
    for (ClaimEntries::Folder& entry : entries.folders) {
        if (entry.second != claims.now()) continue;
        ClaimFolder folder;
        const ClaimListing listing = list_claim_folder(claimed, entry, folder);
        for (const fs::path& file : folder.files) {
            (void)claims.keys().hold(claims.now(), claim_key(source_name(file)), file);
        }
        entry.listed.emplace(listing, std::move(folder));
    }
    // Files placed there by hand go back into the inbox, where this poll claims them as any
    // other; one whose name the inbox holds already waits for a later poll.
    for (const fs::path& stray : entries.strays) {
        platform::OpenFolder within;
        if (stray.has_parent_path() && platform::open_own_folder(claimed, stray.parent_path(), within)) continue;
        const platform::OpenFolder& from = stray.has_parent_path() ? within : claimed;
        if (!claims.files().rename_no_replace(from, stray.filename(), claims.folders().inbox, stray.filename())) {
            claims.inbox_changed();
        }
    }
    return std::move(entries);
}

void finish_interrupted_claims(Claims& claims, ClaimEntries& entries)
{
    // What interrupted polls left claimed, oldest first and within the poll's share: archived
    // when recorded, else read again, now. The folders of one second are gone through together.
    std::size_t visited = 0;
    for (std::size_t i = 0; i < entries.folders.size();) {
        if (!claims.more() || claims.share().leftovers_spent(visited)) break;
        const std::size_t visited_before = visited;
        const std::uint64_t second = entries.folders[i].second;
        std::vector<ClaimFolder> listed;
        for (; i < entries.folders.size() && entries.folders[i].second == second; ++i) {
            ClaimEntries::Folder& entry = entries.folders[i];
            ++visited;
            ClaimFolder folder;
            ClaimListing listing;
            if (entry.listed) {
                listing = entry.listed->first;
                folder = std::move(entry.listed->second);
            } else {
                listing = list_claim_folder(claims.folders().claimed, entry, folder);
            }
            if (listing == ClaimListing::refused) {
                claims.refuse_in_claims("claimed/" + platform::path_utf8(entry.path.filename()));
            }
            if (listing != ClaimListing::listed) continue;
            // The newest earlier folder with nothing in it becomes this poll's claim folder, should
            // it claim a file, or stays for a later poll's; the other empty ones go.
            if (folder.second != claims.now() && folder.files.empty() && folder.reasons.empty()) {
                claims.offer_empty_claim_folder(std::move(folder.path));
                continue;
            }
            claims.add_claim_folder(folder.path);
            // Reasons written by the interrupted poll are written again with their files, some of
            // them here, under the same names.
            if (folder.second != claims.now() && !folder.reasons.empty()) {
                (void)platform::remove_own_files(folder.open, folder.reasons);
            }
            listed.push_back(std::move(folder));
        }
        finish_second(claims, listed, visited_before);
        if (claims.stopped()) return;
    }
}

}  // namespace inbox_detail

std::optional<std::uint64_t> archive_recorded_claims(const fs::path& data_dir, const std::vector<EventRecord>& events,
                                                     std::uint64_t now, std::uint64_t from, const PollLimits& limits,
                                                     const platform::FileOperations& files)
{
    using namespace inbox_detail;
    const auto started = std::chrono::steady_clock::now();
    const auto spent = [&] { return std::chrono::steady_clock::now() - started >= limits.file_work; };
    auto folders = open_inbox_folders(data_dir, false);
    if (!folders) return std::nullopt;
    const platform::OpenFolder& claimed = folders.value()->claimed;
    auto found = claim_entries(claimed);
    if (!found) return std::nullopt;
    SecondKeys keys(events);
    InboxBatch batch;
    batch.folders = folders.value();
    std::optional<std::uint64_t> next;
    const std::vector<ClaimEntries::Folder>& entries = found.value().folders;
    for (std::size_t i = 0; i < entries.size() && !next;) {
        const std::uint64_t second = entries[i].second;
        std::size_t end = i;
        while (end < entries.size() && entries[end].second == second) ++end;
        if (second < from) {
            i = end;
            continue;
        }
        if (!batch.claim_folders.empty() && spent()) {
            next = second;
            break;
        }
        // The second's folders together: a file that shares its key with another is left to the
        // poll, which claims the others elsewhere first.
        std::vector<ClaimFolder> listed;
        for (; i < end; ++i) {
            ClaimFolder folder;
            if (list_claim_folder(claimed, entries[i], folder) == ClaimListing::listed) listed.push_back(std::move(folder));
        }
        const std::unordered_map<std::string, std::size_t> count = files_of_each_key(listed);
        for (const ClaimFolder& folder : listed) {
            batch.claim_folders.push_back(folder.path);
            for (const fs::path& file : folder.files) {
                const std::string source = source_name(file);
                const std::string key = claim_key(source);
                if (keys.hold(second, key, file) == SecondKeys::Holder::recorded && count.at(key) == 1) {
                    batch.files.push_back(recorded_claim(file, source, second));
                }
                // What is left of this second comes first in the next slice.
                if (batch.files.size() >= std::min(limits.files, recorded_claims_per_share) ||
                    (batch.files.size() >= limits.files_at_least && spent())) {
                    next = second;
                    break;
                }
            }
            if (next) break;
        }
    }
    // A move that fails is left to the poll, which says so.
    if (archive_inbox_files(data_dir, batch, now, files).failure) return std::nullopt;
    return next;
}

}  // namespace velmora
