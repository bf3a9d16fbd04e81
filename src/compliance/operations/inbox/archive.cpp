#include "compliance/operations/inbox/archive.h"

#include <algorithm>
#include <memory>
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

// Whether a move failed because another program holds the file without sharing its deletion
// (a backup, sync or antivirus tool reading it on Windows): the file stays in its claim folder,
// where a later poll finds it recorded and archives it, and the check goes on.
bool waits_for_its_reader(const std::error_code& error) { return platform::held_by_another_program(error); }

// Moves `file`, held in `from`, into `folder` under a free name; gives the new path, nothing
// when the file went away by itself before its move or waits for its reader (`held` is then
// set), or the stop message.
Result<std::optional<fs::path>> archive(const platform::OpenFolder& from, const fs::path& file,
                                        const platform::OpenFolder& folder, const platform::PathsIn& in_folder,
                                        std::uint64_t now, const platform::FileOperations& files, bool& held)
{
    using Moved = Result<std::optional<fs::path>>;
    const std::string name = platform::path_utf8(file.filename());
    ArchiveNames names(in_folder, name, now, false);
    fs::path destination;
    std::error_code error;
    // The rename itself tells a taken name, without replacing it: no look before it.
    while (std::optional<fs::path> candidate = names.next()) {
        destination = std::move(*candidate);
        error = files.rename_no_replace(from, file.filename(), folder, destination.filename());
        if (error != std::errc::file_exists) break;
    }
    if (!error) return Moved::ok(std::move(destination));
    if (waits_for_its_reader(error)) {
        held = true;
        return Moved::ok(std::nullopt);
    }
    // The writer took its file back: nothing to move, nothing failed. Asked only now, so
    // a poll costs no more system calls when every file is there.
    if (gone(error) && !something_at(from, file.filename())) return Moved::ok(std::nullopt);
    return Moved::fail(move_failure(file, destination, error));
}

// A refused file and its reason, held in `from`, into `folder` under a free name. The reason
// goes first: a kill between the two moves leaves the file claimed and its reason where the
// file goes, which the next poll finishes (recovery.cpp); the other way round the file would be
// left without its reason. Gives the file's new path, nothing when it went away by itself
// before its move or waits for its reader (with its reason beside it; `held` is then set), or
// the stop message.
Result<std::optional<fs::path>> archive_refused(const platform::OpenFolder& from, const InboxFile& file,
                                                const platform::OpenFolder& folder,
                                                const platform::PathsIn& in_folder, std::uint64_t now,
                                                const platform::FileOperations& files, bool& held)
{
    using Moved = Result<std::optional<fs::path>>;
    const fs::path file_name = file.path.filename();
    const fs::path reason_name = file.reason_path.filename();
    const std::string text = platform::path_utf8(file_name);  // ArchiveNames keeps a view of it
    ArchiveNames names(in_folder, text, now, true);
    fs::path destination;
    while (std::optional<fs::path> candidate = names.next()) {
        destination = std::move(*candidate);
        const fs::path name = destination.filename();
        if (something_at(folder, name)) continue;
        const fs::path reason = reason_file_of(name);
        if (const std::error_code error = files.rename_no_replace(from, reason_name, folder, reason)) {
            if (error == std::errc::file_exists) continue;
            if (waits_for_its_reader(error)) {
                held = true;
                return Moved::ok(std::nullopt);
            }
            // A reason file taken away meanwhile is written again where it belongs.
            if (!gone(error)) return Moved::fail(move_failure(file.reason_path, reason_file_of(destination), error));
            if (MaybeError failure = write_whole(folder, reason, *file.reason, true)) return Moved::fail(std::move(*failure));
        }
        const std::error_code error = files.rename_no_replace(from, file_name, folder, name);
        if (!error) return Moved::ok(std::move(destination));
        // The file does not follow: its reason goes back beside it.
        (void)files.rename_no_replace(folder, reason, from, reason_name);
        if (error == std::errc::file_exists) continue;
        if (waits_for_its_reader(error)) {
            held = true;
            return Moved::ok(std::nullopt);
        }
        if (gone(error) && !something_at(from, file_name)) return Moved::ok(std::nullopt);
        return Moved::fail(move_failure(file.path, destination, error));
    }
    return Moved::fail(move_failure(file.path, destination, std::make_error_code(std::errc::file_exists)));
}

}  // namespace
}  // namespace inbox_detail

InboxArchive archive_inbox_files(const fs::path& data_dir, const InboxBatch& batch, std::uint64_t now,
                                 const platform::FileOperations& files)
{
    using namespace inbox_detail;
    InboxArchive archived;
    if (batch.files.empty() && batch.claim_folders.empty()) return archived;
    // The folders the poll held open; start-up archives without a poll, and opens them here.
    std::shared_ptr<const InboxFolders> folders = batch.folders;
    if (!folders) {
        auto opened = open_inbox_folders(data_dir, false);
        if (!opened) {
            if (!batch.files.empty()) archived.failure = opened.error();
            return archived;
        }
        folders = std::move(opened).value();
    }
    const platform::PathsIn processed(folders->processed.path());
    const platform::PathsIn rejected(folders->rejected.path());
    // The claim folder of the files being moved, opened once for each run of them.
    platform::OpenFolder from;
    for (const InboxFile& file : batch.files) {
        const fs::path claim_folder = file.path.parent_path();
        if (!from.is_open() || from.path() != claim_folder) {
            if (const std::error_code error = platform::open_own_folder(folders->claimed, claim_folder.filename(), from)) {
                if (gone(error)) continue;  // gone with all it held
                archived.failure = move_failure(file.path, processed(file.path.filename()), error);
                return archived;
            }
        }
        const bool refused = file.reason.has_value();
        // A refused file's name goes by its claim's second, by which the next poll finds its
        // reason should a kill fall between the two moves.
        bool held = false;
        auto moved = refused ? archive_refused(from, file, folders->rejected, rejected, file.second, files, held)
                             : archive(from, file.path, folders->processed, processed, now, files, held);
        if (!moved) {
            archived.failure = moved.error();
            return archived;
        }
        archived.held += held ? 1 : 0;
        if (!refused || !moved.value()) continue;
        ++archived.rejected;
        archived.reason_files.emplace_back(reason_file_of(*moved.value()), *file.reason);
    }
    from = platform::OpenFolder();
    // The claim folders this poll went through go once they are empty, but for this poll's own,
    // which the next poll that claims a file takes over under its own second (recovery.cpp): a
    // folder made anew and removed at every poll cost the file system more than all the moves
    // through it. A move lost in a power cut only brings a file back into its claim folder,
    // where the next poll finds it recorded.
    if (!folders->claimed.is_open()) return archived;
    std::vector<fs::path> claim_folders = batch.claim_folders;
    std::sort(claim_folders.begin(), claim_folders.end());
    claim_folders.erase(std::unique(claim_folders.begin(), claim_folders.end()), claim_folders.end());
    // Start-up's, with no poll, keeps this second's.
    const fs::path own = claim_root(data_dir) / std::to_string(now);
    for (const fs::path& folder : claim_folders) {
        remove_finished_claim_folder(folders->claimed, folder.filename(),
                                     folder == batch.own_claim_folder || folder == own);
    }
    return archived;
}

}  // namespace velmora
