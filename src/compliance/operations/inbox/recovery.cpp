#include "compliance/operations/inbox/recovery.h"

#include <string>
#include <system_error>
#include <utility>

#include "compliance/operations/inbox/archive.h"
#include "compliance/operations/inbox/claim_folders.h"
#include "compliance/operations/inbox/names.h"
#include "compliance/operations/inbox/read.h"
#include "platform/files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace inbox_detail {
namespace {

// A claimed file whose records the register holds already: archived only.
InboxFile recorded_claim(const fs::path& file, std::string source)
{
    InboxFile done;
    done.path = file;
    done.source_file = std::move(source);
    done.recorded = true;
    return done;
}

// One file an interrupted poll left claimed in `folder`; false when the poll stops.
bool finish_claim(Claims& claims, const ClaimFolder& folder, const fs::path& file)
{
    InboxBatch& batch = claims.batch;
    // On Windows a claimed name may be the look-alike of a name no path holds, and its records
    // carry either (the real name, or the look-alike as recorded before): the key matches both.
    std::string source = source_name(file);
    std::string key = claim_key(source);
    if (claims.recorded.contains(folder.second, key)) {
        batch.files.push_back(recorded_claim(file, std::move(source)));
        return true;
    }
    if (!claims.more) return true;
    fs::path name = file.filename();
    if (folder.second != claims.now) {
        // Into this poll's claim folder, whose second its records will carry.
        if (!claims.reserve(key)) return true;
        if (!claims.make_claim_folder()) return false;
        const fs::path destination = claims.claim / name;
        const std::error_code error = claims.files.rename_no_replace(file, destination);
        if (error) {
            if (claim_waits(error)) return true;
            batch.failure = move_failure(file, destination, error);
            return false;
        }
        if (claims.flushed_later.empty() || claims.flushed_later.back() != folder.path) {
            claims.flushed_later.push_back(folder.path);
        }
        claims.more = read_claimed(claims, destination, name, std::move(source));
    } else {
        claims.more = read_claimed(claims, file, name, std::move(source));
    }
    return !batch.failure;
}

}  // namespace

bool finish_interrupted_claims(Claims& claims)
{
    // What interrupted polls left claimed: archived when recorded, else read again, now.
    auto earlier = claim_folders(claims.data_dir);
    if (!earlier) {
        claims.batch.failure = earlier.error();
        return false;
    }
    // The files already in this poll's claim folder (a poll of this second was interrupted)
    // hold their keys before any other file is moved in. The newest earlier folder with
    // nothing in it becomes this poll's claim folder, should it claim a file.
    for (const ClaimFolder& folder : earlier.value()) {
        if (folder.second != claims.now) {
            if (folder.files.empty() && folder.others.empty()) claims.spare_claim_folder = folder.path;
            continue;
        }
        for (const fs::path& file : folder.files) claims.claimed_keys.insert(claim_key(source_name(file)));
    }
    for (const ClaimFolder& folder : earlier.value()) {
        for (const fs::path& file : folder.files) {
            if (!finish_claim(claims, folder, file)) return false;
        }
        // Reasons written by the interrupted poll are written again with their files.
        if (folder.second != claims.now) {
            for (const fs::path& other : folder.others) (void)platform::remove_file(other);
        }
    }
    return true;
}

}  // namespace inbox_detail

void archive_recorded_claims(const fs::path& data_dir, const std::vector<EventRecord>& events, std::uint64_t now,
                             const platform::FileOperations& files)
{
    auto folders = inbox_detail::claim_folders(data_dir);
    if (!folders || folders.value().empty()) return;
    inbox_detail::RecordedNames recorded(events);
    InboxBatch batch;
    for (const inbox_detail::ClaimFolder& folder : folders.value()) {
        for (const fs::path& file : folder.files) {
            const std::string source = inbox_detail::source_name(file);
            if (recorded.contains(folder.second, inbox_detail::claim_key(source))) {
                batch.files.push_back(inbox_detail::recorded_claim(file, source));
            }
        }
    }
    (void)archive_inbox_files(data_dir, batch, now, files);
}

}  // namespace velmora
