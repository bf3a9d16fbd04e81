#pragma once

// The automatic check: operation files dropped by linked software into the inbox folder,
// read, checked by the operation rules, recorded, and moved to "processed" or "rejected".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/register/records.h"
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

// The lines joined by line feeds, or "Nessun file rifiutato.".
std::string format_rejected_files(const std::vector<std::string>& lines);

// One look into the inbox (the body of the 2.5 s timer); does nothing while the automatic
// check is off. `window` is null when the window is gone; `now` is the clock for records
// and archive names; `files` does the reads and moves.
void poll_inbox(Window* window, Session& session);
void poll_inbox(Window* window, Session& session, std::uint64_t now,
                const platform::FileOperations& files = platform::system_files());

// One inbox file as a poll read it: its operations, or the reason it is refused.
struct InboxFile {
    std::filesystem::path path;
    std::string source_file;  // the name as text, for the records
    std::vector<EventInput> operations;
    std::optional<std::string> reason;
};
struct InboxReading {
    std::vector<InboxFile> files;  // the "json" entries in name order; files gone meanwhile left out
    MaybeError failure;            // the inbox could not be listed
};
// Lists and reads the inbox; moves nothing.
InboxReading read_inbox(const std::filesystem::path& data_dir,
                        const platform::FileOperations& files = platform::system_files());

struct InboxArchive {
    std::size_t done = 0;      // files, from the first, that left the inbox (moved, or gone by themselves)
    std::size_t rejected = 0;  // refused files moved to "rejected" with their reason file
    MaybeError failure;        // the move or reason file that stopped it
};
// Moves the files read, in order, to "processed" or to "rejected" with a reason file beside
// it. Stops at the first move or reason file that fails; a file gone before its move is
// passed over.
InboxArchive archive_inbox_files(const std::filesystem::path& data_dir, const std::vector<InboxFile>& read,
                                 std::uint64_t now, const platform::FileOperations& files = platform::system_files());

// switch_automatic_check: flips the automatic check and saves the register.
void toggle_automatic_check(Window* window, Session& session);

}  // namespace velmora
