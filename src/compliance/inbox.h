#pragma once

// The automatic check: operation files dropped by linked software into the inbox folder,
// read, checked by the operation rules, recorded, and moved to "processed" or "rejected".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/records.h"
#include "compliance/result.h"
#include "compliance/session.h"
#include "compliance/window.h"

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
// when the file or its reason file ("x.json" -> "x.reason.txt") exists.
std::filesystem::path archive_destination(const std::filesystem::path& folder, std::string_view name);
std::filesystem::path archive_destination(const std::filesystem::path& folder, std::string_view name,
                                          std::uint64_t now);

// The reason files of "inbox/rejected", "{name} — {reason}", at most 10, newest first.
std::vector<std::string> list_rejected_files(const std::filesystem::path& data_dir);

// The lines joined by line feeds, or "Nessun file rifiutato.".
std::string format_rejected_files(const std::vector<std::string>& lines);

// One look into the inbox (the body of the 2.5 s timer); does nothing while the automatic
// check is off. `window` is null when the window is gone; `now` is the clock for records
// and archive names.
void poll_inbox(Window* window, Session& session);
void poll_inbox(Window* window, Session& session, std::uint64_t now);

// One pass over the inbox without touching the register: each "json" entry in name order is
// read and moved to "processed" (its operations collected, named after the inbox file) or to
// "rejected" with its reason file beside it. Stops at the first listing, move or reason-file
// failure; files after it stay in the inbox. poll_inbox is this plus the records and the save.
struct InboxOperation {
    EventInput input;
    std::string source_file;
};
struct RejectedInboxFile {
    std::string name;
    std::string reason;
};
struct InboxScan {
    std::vector<InboxOperation> accepted;
    std::vector<RejectedInboxFile> rejected;
    MaybeError failure;
};
InboxScan scan_inbox(const std::filesystem::path& data_dir, std::uint64_t now);

// switch_automatic_check: flips the automatic check and saves the register.
void toggle_automatic_check(Window* window, Session& session);

}  // namespace velmora
