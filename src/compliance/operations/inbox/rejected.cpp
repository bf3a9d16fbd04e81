#include "compliance/operations/inbox/rejected.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "compliance/register/json/json.h"
#include "compliance/text_trim.h"
#include "compliance/unicode_text.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/safe_files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace inbox_detail {
namespace {

// Reason files are ours and short; anything bigger in the rejected folder is not one.
constexpr std::uintmax_t reason_file_size_limit = 64u * 1024u;
constexpr std::size_t rejected_lines_shown = 10;

std::string rejected_line(const fs::path& reason_file, std::string_view reason)
{
    std::string name = platform::path_utf8(reason_file.stem());
    constexpr std::string_view suffix = ".reason";
    while (std::string_view(name).ends_with(suffix)) name.resize(name.size() - suffix.size());
    return one_line(platform::lossy_utf8(name)) + " — " + one_line(trim_white_space(reason));
}

// Newest first; equal times keep their order.
void keep_newest(std::vector<std::pair<std::int64_t, std::string>>& lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (lines.size() > rejected_lines_shown) lines.resize(rejected_lines_shown);
}

}  // namespace

std::int64_t folder_changed(const platform::OpenFolder& folder)
{
    return platform::modified_nanoseconds(folder).value_or(0);
}

void update_rejected_summary(Session& session, const platform::OpenFolder& rejected, const InboxArchive& archived,
                             std::int64_t rejected_before)
{
    Session::RejectedLines& seen = session.rejected_lines;
    if (seen.known && rejected_before != 0 && rejected_before == seen.folder_changed) {
        // The folder is as the last look left it: this poll's reason files join the lines.
        for (const auto& [reason_file, reason] : archived.reason_files) {
            if (const auto modified = platform::modified_nanoseconds(rejected, reason_file.filename())) {
                seen.newest.emplace_back(*modified, rejected_line(reason_file, reason));
            }
        }
        keep_newest(seen.newest);
        seen.folder_changed = folder_changed(rejected);
    } else {
        seen = list_rejected_lines(rejected);
    }
    std::vector<std::string> lines;
    for (const auto& line : seen.newest) lines.push_back(line.second);
    session.rejected_summary = format_rejected_files(lines);
}

Session::RejectedLines list_rejected_lines(const platform::OpenFolder& rejected)
{
    // Every reason file is looked at, but only those shown are read: the folder may hold a
    // great many. The folder's time is taken first, so a change while it is listed is seen as
    // one by the next poll.
    Session::RejectedLines seen;
    seen.folder_changed = folder_changed(rejected);
    struct Entry {
        fs::path name;
        std::int64_t modified;
    };
    std::vector<Entry> entries;
    std::vector<platform::FolderEntry> listed;
    // What could be listed before a failure is shown.
    if (platform::list_folder(rejected, listed) && listed.empty()) return seen;
    seen.known = seen.folder_changed != 0;
    for (const platform::FolderEntry& entry : listed) {
        fs::path name = entry.path.filename();
        if (name.extension() != ".txt") continue;
        const auto modified = platform::modified_nanoseconds(rejected, name);
        if (!modified) continue;
        entries.push_back({std::move(name), *modified});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    for (const Entry& entry : entries) {
        if (seen.newest.size() == rejected_lines_shown) break;
        const platform::BoundedRead read = platform::read_regular_file(rejected, entry.name, reason_file_size_limit);
        if (read.status != platform::ReadStatus::ok || !is_valid_utf8(read.bytes)) continue;
        seen.newest.emplace_back(entry.modified, rejected_line(entry.name, read.bytes));
    }
    return seen;
}

}  // namespace inbox_detail

std::vector<std::string> list_rejected_files(const fs::path& data_dir)
{
    std::vector<std::string> lines;
    for (auto& line : list_rejected_lines(data_dir).newest) lines.push_back(std::move(line.second));
    return lines;
}

Session::RejectedLines list_rejected_lines(const fs::path& data_dir)
{
    // A link or another user's folder in its place holds no reason of the user's: nothing is
    // read from it.
    platform::OpenFolder inbox;
    platform::OpenFolder rejected;
    if (platform::open_own_folder(data_dir / "inbox", inbox) || platform::open_own_folder(inbox, "rejected", rejected)) {
        return {};
    }
    return inbox_detail::list_rejected_lines(rejected);
}

std::string format_rejected_files(const std::vector<std::string>& lines)
{
    if (lines.empty()) return "Nessun file rifiutato.";
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace velmora
