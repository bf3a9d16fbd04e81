#include "compliance/operations/inbox/archive.h"

#include <algorithm>
#include <optional>
#include <vector>
#include <system_error>

#include "compliance/operations/inbox/archive_names.h"
#include "compliance/operations/inbox/claim_folders.h"
#include "compliance/operations/inbox/names.h"
#include "compliance/register/register_file.h"
#include "platform/os_error.h"

namespace velmora {

namespace fs = std::filesystem;

namespace inbox_detail {
namespace {

// Moves `file` into `folder` under a free name; gives the new path, nothing when the file
// went away by itself before its move, or the stop message.
Result<std::optional<fs::path>> archive(const fs::path& file, const platform::PathsIn& folder, std::uint64_t now,
                                        const platform::FileOperations& files)
{
    using Moved = Result<std::optional<fs::path>>;
    const std::string name = platform::path_utf8(file.filename());
    ArchiveNames names(folder, name, now, false);
    fs::path destination;
    std::error_code error;
    // The rename itself tells a taken name, without replacing it: no look before it.
    while (std::optional<fs::path> candidate = names.next()) {
        destination = std::move(*candidate);
        error = files.rename_no_replace(file, destination);
        if (error != std::errc::file_exists) break;
    }
    if (!error) return Moved::ok(std::move(destination));
    // The writer took its file back: nothing to move, nothing failed. Asked only now, so
    // a poll costs no more system calls when every file is there.
    if (gone(error) && !something_at(file)) return Moved::ok(std::nullopt);
    return Moved::fail(move_failure(file, destination, error));
}

// A refused file and its reason into `folder` under a free name. The reason goes first: a
// kill between the two moves leaves the file claimed and its reason where the file goes,
// which the next poll finishes (recovery.cpp); the other way round the file would be left
// without its reason. Gives the file's new path, nothing when it went away by itself before
// its move, or the stop message.
Result<std::optional<fs::path>> archive_refused(const InboxFile& file, const platform::PathsIn& folder, std::uint64_t now,
                                                const platform::FileOperations& files)
{
    using Moved = Result<std::optional<fs::path>>;
    const std::string name = platform::path_utf8(file.path.filename());
    ArchiveNames names(folder, name, now, true);
    fs::path destination;
    while (std::optional<fs::path> candidate = names.next()) {
        destination = std::move(*candidate);
        if (something_at(destination)) continue;
        const fs::path reason = reason_file_of(destination);
        if (const std::error_code error = files.rename_no_replace(file.reason_path, reason)) {
            if (error == std::errc::file_exists) continue;
            // A reason file taken away meanwhile is written again where it belongs.
            if (!gone(error)) return Moved::fail(move_failure(file.reason_path, reason, error));
            if (MaybeError failure = write_atomic(reason, *file.reason)) return Moved::fail(std::move(*failure));
        }
        const std::error_code error = files.rename_no_replace(file.path, destination);
        if (!error) return Moved::ok(std::move(destination));
        // The file does not follow: its reason goes back beside it.
        (void)files.rename_no_replace(reason, file.reason_path);
        if (error == std::errc::file_exists) continue;
        if (gone(error) && !something_at(file.path)) return Moved::ok(std::nullopt);
        return Moved::fail(move_failure(file.path, destination, error));
    }
    return Moved::fail(move_failure(file.path, destination, std::make_error_code(std::errc::file_exists)));
}

}  // namespace
}  // namespace inbox_detail

MaybeError archive_folders_refused(const fs::path& data_dir)
{
    for (const char* name : {"processed", "rejected"}) {
        if (MaybeError refused = inbox_detail::not_own_folder(data_dir / "inbox" / name)) return refused;
    }
    return std::nullopt;
}

InboxArchive archive_inbox_files(const fs::path& data_dir, const InboxBatch& batch, std::uint64_t now,
                                 const platform::FileOperations& files)
{
    using namespace inbox_detail;
    InboxArchive archived;
    // Looked at again here: the poll began a while ago, and start-up archives without a poll.
    if (!batch.files.empty() && (archived.failure = archive_folders_refused(data_dir))) return archived;
    const platform::PathsIn processed(data_dir / "inbox" / "processed");
    const platform::PathsIn rejected(data_dir / "inbox" / "rejected");
    for (const InboxFile& file : batch.files) {
        const bool refused = file.reason.has_value();
        // A refused file's name goes by its claim's second, by which the next poll finds its
        // reason should a kill fall between the two moves.
        auto moved = refused ? archive_refused(file, rejected, file.second, files)
                             : archive(file.path, processed, now, files);
        if (!moved) {
            archived.failure = moved.error();
            return archived;
        }
        if (!refused || !moved.value()) continue;
        ++archived.rejected;
        archived.reason_files.emplace_back(reason_file_of(*moved.value()), *file.reason);
    }
    // The claim folders this poll went through go once they are empty, but for this poll's own,
    // which the next poll that claims a file takes over under its own second (recovery.cpp): a
    // folder made anew and removed at every poll cost the file system more than all the moves
    // through it. A move lost in a power cut only brings a file back into its claim folder,
    // where the next poll finds it recorded.
    std::vector<fs::path> folders = batch.claim_folders;
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    const fs::path own = claim_root(data_dir) / std::to_string(now);
    for (const fs::path& folder : folders) remove_finished_claim_folder(folder, folder == own);
    return archived;
}

}  // namespace velmora
