#include "compliance/operations/inbox/claims.h"

#include <algorithm>
#include <utility>

#include "compliance/operations/inbox/names.h"
#include "compliance/operations/inbox/read.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/safe_files.h"

namespace velmora::inbox_detail {

namespace fs = std::filesystem;

Claims::Claims(std::shared_ptr<const InboxFolders> folders, std::uint64_t now, const std::vector<EventRecord>& events,
               const platform::FileOperations& files, const PollLimits& limits)
    : now_(now), files_(files), share_(limits), in_claim_(folders->claimed.path() / std::to_string(now)),
      in_rejected_(folders->rejected.path()), keys_(events)
{
    batch_.folders = std::move(folders);
}

void Claims::stop(std::string failure)
{
    batch_.failure = std::move(failure);
    more_ = false;
}

bool Claims::make_claim_folder()
{
    if (claim_folder_.is_open()) return true;
    const platform::OpenFolder& claimed = folders().claimed;
    // Zeros before the second name the same second: where something else lies at this second's
    // name (a file, a link), the poll claims into the next such name and the entry stays where
    // it is, named as the poll goes through "claimed".
    for (std::string name = std::to_string(now_); name.size() <= max_second_digits; name.insert(0, 1, '0')) {
        if (!something_at(claimed, name)) {
            // Moved, not made: its room in the file system is there already. Should that fail,
            // the folder is made as usual.
            const bool taken_over = !spare_claim_folder_.empty() &&
                                    !files_.rename_no_replace(claimed, spare_claim_folder_.filename(), claimed, name);
            if (taken_over) {
                spare_claim_folder_.clear();
            } else if (const std::error_code error = platform::make_folder(claimed, name)) {
                // Something else put there meanwhile is passed over as any other.
                if (!something_at(claimed, name)) {
                    stop("impossibile creare " + platform::display_path(claimed.path() / name) + ": " +
                         platform::os_error_text(error));
                    return false;
                }
            }
        }
        if (platform::open_own_folder(claimed, name, claim_folder_)) continue;
        in_claim_ = platform::PathsIn(claim_folder_.path());
        add_claim_folder(claim_folder_.path());
        batch_.own_claim_folder = claim_folder_.path();
        return true;
    }
    // Every such name taken: this second's claims wait for the next poll.
    more_ = false;
    return false;
}

bool Claims::take_operations(std::size_t count)
{
    if (share_.take_operations(count)) return true;
    more_ = false;
    return false;
}

void Claims::begin_new_files(std::size_t count)
{
    // Room for the files the share can take at once: a batch grown a file at a time moves them
    // all again at every step, and each large step makes the heap sort out every small block
    // freed. An idle poll reserves nothing.
    batch_.files.reserve(std::min(share_.limits().files, batch_.files.size() + count));
}

void Claims::add_file(InboxFile file)
{
    share_.took_file(file.recorded);
    batch_.files.push_back(std::move(file));
}

void Claims::offer_empty_claim_folder(fs::path folder)
{
    if (!spare_claim_folder_.empty()) add_claim_folder(std::move(spare_claim_folder_));
    spare_claim_folder_ = std::move(folder);
}

// Files read where an interrupted poll left them are flushed with their folder (recovery.cpp);
// the moves that put them there, out of the inbox and into a folder made in "claimed", are
// flushed here as a new claim's.
void Claims::flush()
{
    std::vector<const platform::OpenFolder*> to_flush;
    if (inbox_changed_ || read_in_place_) to_flush.push_back(&folders().inbox);
    if (claim_folder_.is_open()) to_flush.push_back(&claim_folder_);
    if (claim_folder_.is_open() || read_in_place_) to_flush.push_back(&folders().claimed);
    for (const platform::OpenFolder* folder : to_flush) {
        if (const std::error_code error = files_.flush_folder(*folder)) {
            stop(flush_failure(folder->path(), error));
            return;
        }
    }
}

void read_claimed(Claims& claims, const platform::OpenFolder& folder, fs::path file, const fs::path& name,
                  std::string source, std::uint64_t second)
{
    Unfinished unfinished = Unfinished::no;
    auto read = read_inbox_file(folder, file, claims.folders().inbox.path(), name, claims.files(), unfinished);
    if (unfinished == Unfinished::held_by_another_program) claims.claimed_file_held();
    if (unfinished != Unfinished::no) {
        // Back to the inbox for a later poll; should its writer have made a new file under
        // the name meanwhile, it waits here, claimed, and is read again next time.
        (void)claims.files().rename_no_replace(folder, file.filename(), claims.folders().inbox, name);
        return;
    }
    if (!read) return;  // gone
    InboxFile taken_file;
    taken_file.path = std::move(file);
    taken_file.source_file = std::move(source);
    taken_file.second = second;
    if (read->has_value()) {
        taken_file.operations = std::move(*read).value();
        // Over the poll's share of operations it stays claimed for the next poll.
        if (!claims.take_operations(taken_file.operations.size())) return;
    } else {
        taken_file.reason = read->error();
        // The reason is written beside the claimed file, under a short name of its own (the
        // file's name may leave no room for ".reason.txt"), and moves with it. It is whole
        // or absent, but not flushed file by file: a flush each held the window for tens of
        // milliseconds per refused file on a busy disk, and a power cut can cost only the
        // text of a reason, never a file or an operation.
        const fs::path reason_name = std::to_string(claims.files_taken()) + ".reason.txt";
        taken_file.reason_path = folder.path() / reason_name;
        if (MaybeError failure = write_whole(folder, reason_name, *taken_file.reason, false)) {
            claims.stop(std::move(*failure));
            return;
        }
    }
    claims.add_file(std::move(taken_file));
}

bool claim_waits(const std::error_code& error)
{
    return error == std::errc::file_exists || gone(error) || platform::held_by_another_program(error);
}

bool claim_and_read(Claims& claims, const platform::OpenFolder& from, const fs::path& file, const fs::path& name,
                    std::string source, const std::string& key)
{
    if (!claims.keys().reserve(claims.now(), key, file) || !claims.make_claim_folder()) return false;
    fs::path destination = claims.in_claim(name);
    if (const std::error_code error =
            claims.files().rename_no_replace(from, file.filename(), claims.claim_folder(), name)) {
        if (platform::held_by_another_program(error)) claims.claim_held();
        if (claim_waits(error)) return false;
        // The system refuses the name itself: the file stays, and the poll names it.
        if (platform::name_refused(error)) {
            claims.leave_in_inbox(std::move(source));
            return false;
        }
        claims.stop(move_failure(file, destination, error));
        return false;
    }
    read_claimed(claims, claims.claim_folder(), std::move(destination), name, std::move(source), claims.now());
    return true;
}

}  // namespace velmora::inbox_detail
