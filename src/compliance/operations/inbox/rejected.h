#pragma once

// The rejected-files text: the newest reason files of "inbox/rejected", one line each.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compliance/operations/inbox/archive.h"
#include "compliance/register/session.h"
#include "platform/safe_files.h"

namespace velmora {

// The reason files of "inbox/rejected", "{name} — {reason}", at most 10, newest first.
std::vector<std::string> list_rejected_files(const std::filesystem::path& data_dir);
// The same with the files' times and the folder's, as the Session keeps them.
Session::RejectedLines list_rejected_lines(const std::filesystem::path& data_dir);

// The lines joined by line feeds, or "Nessun file rifiutato.".
std::string format_rejected_files(const std::vector<std::string>& lines);

namespace inbox_detail {

// The last change of an open folder, or 0 when it cannot be told.
std::int64_t folder_changed(const platform::OpenFolder& folder);

// list_rejected_lines of the open folder `rejected`.
Session::RejectedLines list_rejected_lines(const platform::OpenFolder& rejected);

// The session's rejected-files text after a poll moved refused files to `rejected`, the folder
// it held open; `rejected_before` is the folder's last change as the poll began.
void update_rejected_summary(Session& session, const platform::OpenFolder& rejected, const InboxArchive& archived,
                             std::int64_t rejected_before);

}  // namespace inbox_detail
}  // namespace velmora
