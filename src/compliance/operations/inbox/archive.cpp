#include "compliance/operations/inbox/archive.h"

#include <optional>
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
Result<std::optional<fs::path>> archive(const fs::path& file, const fs::path& folder, bool reason_file,
                                        std::uint64_t now, const platform::FileOperations& files)
{
    using Moved = Result<std::optional<fs::path>>;
    const std::string name = platform::path_utf8(file.filename());
    ArchiveNames names(folder, name, now, reason_file);
    fs::path destination;
    std::error_code error;
    // The rename itself tells a taken name, without replacing it: no look before it. Only a
    // reason file, which the rename cannot see, is looked for.
    while (std::optional<fs::path> candidate = names.next()) {
        destination = std::move(*candidate);
        if (reason_file && something_at(reason_file_of(destination))) {
            error = std::make_error_code(std::errc::file_exists);
            continue;
        }
        error = files.rename_no_replace(file, destination);
        if (error != std::errc::file_exists) break;
    }
    if (!error) return Moved::ok(destination);
    // The writer took its file back: nothing to move, nothing failed. Asked only now, so
    // a poll costs no more system calls when every file is there.
    if (gone(error) && !something_at(file)) return Moved::ok(std::nullopt);
    return Moved::fail(move_failure(file, destination, error));
}

}  // namespace
}  // namespace inbox_detail

InboxArchive archive_inbox_files(const fs::path& data_dir, const InboxBatch& batch, std::uint64_t now,
                                 const platform::FileOperations& files)
{
    using namespace inbox_detail;
    InboxArchive archived;
    const fs::path processed = data_dir / "inbox" / "processed";
    const fs::path rejected = data_dir / "inbox" / "rejected";
    for (const InboxFile& file : batch.files) {
        const bool refused = file.reason.has_value();
        auto moved = archive(file.path, refused ? rejected : processed, refused, now, files);
        if (!moved) {
            archived.failure = moved.error();
            return archived;
        }
        if (!refused || !moved.value()) continue;
        const fs::path& reason = file.reason_path;
        const fs::path destination = reason_file_of(*moved.value());
        if (const std::error_code error = files.rename_no_replace(reason, destination)) {
            // A reason file taken away meanwhile is written again where it belongs.
            MaybeError failure = gone(error) ? write_atomic(destination, *file.reason)
                                             : MaybeError(move_failure(reason, destination, error));
            if (failure) {
                archived.failure = std::move(failure);
                return archived;
            }
        }
        ++archived.rejected;
        archived.reason_files.emplace_back(destination, *file.reason);
    }
    // Claim folders left empty go, but for the newest, which the next poll that claims a file
    // takes over under its own second: a folder made anew and removed at every poll cost the
    // file system more than all the moves through it. A move lost in a power cut only brings a
    // file back into its claim folder, where the next poll finds it recorded.
    auto folders = claim_folders(data_dir);
    if (folders) {
        const ClaimFolder* newest_empty = nullptr;
        for (const ClaimFolder& folder : folders.value()) {
            if (folder.files.empty()) newest_empty = &folder;
        }
        for (const ClaimFolder& folder : folders.value()) {
            if (folder.files.empty()) remove_finished_claim_folder(folder.path, &folder == newest_empty);
        }
    }
    return archived;
}

}  // namespace velmora
