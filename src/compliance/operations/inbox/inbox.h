#pragma once

// The automatic check: operation files dropped by linked software into the inbox folder,
// read, checked by the operation rules, recorded, and moved to "processed" or "rejected".

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compliance/register/records.h"
#include "compliance/register/register_file.h"
#include "compliance/result.h"
#include "compliance/register/session.h"
#include "compliance/window/window.h"
#include "platform/safe_files.h"

namespace velmora {

// Files larger than this are rejected unread.
inline constexpr std::uintmax_t inbox_file_size_limit = 2u * 1024u * 1024u;
// A file holding more operations than this is rejected whole, so one file cannot
// silently push the register's older records out.
inline constexpr std::size_t inbox_file_operation_limit = 1000;

// The operations of one inbox file's text: an array gives its elements, any other value
// itself. The error is the full reason ("JSON non valido: ...", "evento non valido: ...").
Result<std::vector<EventInput>> read_inbox_operations(std::string_view text);

// Where `name` goes in `folder`: the folder joined with the name when that name is free,
// else "{now}-{name}", else "{now}-{n}-{name}" with n = 2, 3, ... A name counts as taken
// when the file or its reason file ("x.json" -> "x.reason.txt") exists. Every name given
// fits the file system's name limit, with room for the reason file when `reason_file` is
// set: a prefixed name that would not fit loses the end of the inbox name's stem (never half
// a character) and keeps the prefix, the start of the name and its extension.
std::filesystem::path archive_destination(const std::filesystem::path& folder, std::string_view name);
std::filesystem::path archive_destination(const std::filesystem::path& folder, std::string_view name,
                                          std::uint64_t now, bool reason_file = false);

// The reason files of "inbox/rejected", "{name} — {reason}", at most 10, newest first.
std::vector<std::string> list_rejected_files(const std::filesystem::path& data_dir);
// The same with the files' times and the folder's, as the Session keeps them.
Session::RejectedLines list_rejected_lines(const std::filesystem::path& data_dir);

// The lines joined by line feeds, or "Nessun file rifiutato.".
std::string format_rejected_files(const std::vector<std::string>& lines);

// How much one poll takes on, so that it never holds the window for long: the rest of the
// inbox waits for the next poll, in name order. At most `operations` operations are recorded
// per poll, so that the count a poll reports is what the register keeps.
struct PollLimits {
    std::size_t files = 1000;
    std::size_t operations = max_events;
    // Claiming and reading stop taking new files once this much time has gone by, after the
    // first `files_at_least` files.
    std::chrono::milliseconds file_work{40};
    std::size_t files_at_least = 16;
};

// A file whose text ends before its JSON does and that changed less than this long ago is
// still being written: it stays in the inbox for a later poll.
inline constexpr std::chrono::seconds still_being_written_for{2};

// One look into the inbox (the body of the 2.5 s timer); does nothing while the automatic
// check is off. A file that its writer still holds open is left for a later poll; a file whose
// name this system cannot use is left too, and named in the status line once per run. `window` is null when the window is gone; `now` is the clock for records
// and archive names; `files` does the reads and moves.
//
// Exactly once: each file is first claimed, moved without replacing into the claim folder
// "inbox/claimed/{now}" (the second its records will carry), so the version read is the one
// archived and a writer can only ever make a new file under the name. Then its records are
// saved, then it is archived. The register tells whether a claimed file was recorded: a poll
// never claims a name in a second for which the register already holds a record of that name,
// so a record with the folder's second and the file's name is that file's. A poll first
// finishes what an interrupted one left claimed: recorded files are archived, the others read
// and recorded.
void poll_inbox(Window* window, Session& session);
void poll_inbox(Window* window, Session& session, std::uint64_t now,
                const platform::FileOperations& files = platform::system_files(), const PollLimits& limits = {});

// Start-up's part of finishing an interrupted poll: claimed files whose records are in the
// register are archived. Files not yet recorded wait for the next poll; failures are left to it.
void archive_recorded_claims(const std::filesystem::path& data_dir, const std::vector<EventRecord>& events,
                             std::uint64_t now, const platform::FileOperations& files = platform::system_files());

// One claimed file as a poll read it: its operations, or the reason it is refused.
struct InboxFile {
    std::filesystem::path path;  // where it lies in the claim folder
    std::string source_file;     // the name in the inbox as text, for the records
    std::vector<EventInput> operations;
    std::optional<std::string> reason;
    std::filesystem::path reason_path;  // the reason file written in the claim folder
    bool recorded = false;  // claimed by an earlier poll whose records were saved: archived only
};
struct InboxBatch {
    std::vector<InboxFile> files;  // in the order their records go into the register
    MaybeError failure;            // what stopped the poll before anything was recorded
    // Inbox files left where they are because this system cannot use their names (a share
    // written from another system can hold names that no Windows path can): their names.
    std::vector<std::string> left_in_inbox;
};
// Finishes the claims of interrupted polls, then claims and reads new inbox files within
// `limits`, writes the reasons of refused files beside them and flushes the folders once.
// Moves nothing out of the claim folder.
InboxBatch take_inbox_files(const std::filesystem::path& data_dir, std::uint64_t now,
                            const std::vector<EventRecord>& events,
                            const platform::FileOperations& files = platform::system_files(),
                            const PollLimits& limits = {});

struct InboxArchive {
    std::size_t rejected = 0;  // refused files moved to "rejected" with their reason file
    std::vector<std::pair<std::filesystem::path, std::string>> reason_files;  // where each went, its text
    MaybeError failure;        // the move that stopped it
};
// Moves the files of a batch, in order, to "processed" or to "rejected" with their reason
// files, then removes the claim folders left empty. Stops at the first move that fails; a
// file gone meanwhile is passed over.
InboxArchive archive_inbox_files(const std::filesystem::path& data_dir, const InboxBatch& batch, std::uint64_t now,
                                 const platform::FileOperations& files = platform::system_files());

// The ".json" files waiting in the inbox and the files left claimed by an interrupted poll.
std::size_t files_waiting(const std::filesystem::path& data_dir);

// switch_automatic_check: flips the automatic check and saves the register.
void toggle_automatic_check(Window* window, Session& session);

}  // namespace velmora
