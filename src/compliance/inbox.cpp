/*
 * Imports operation files dropped into the inbox folder of the data directory and keeps the
 * automatic check running. poll_inbox, when monitoring is on, calls scan_inbox, which lists the
 * .json files in name order, reads and parses each, and moves it to processed or rejected under a
 * free name before its operations are used; a rejected file gets a reason file beside it. Accepted
 * operations become event records in the Session state, which is then saved. A folder, move,
 * reason or save failure switches monitoring off, and list_rejected_files rereads the reason files
 * for display.
 */
#include "compliance/inbox.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "compliance/json/json.h"
#include "compliance/operation_rules.h"
#include "compliance/register_file.h"
#include "compliance/register_json.h"
#include "compliance/text_trim.h"
#include "compliance/view_refresh.h"
#include "platform/os_error.h"
#include "platform/safe_files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Reason files are ours and short; anything bigger in the rejected folder is not one.
constexpr std::uintmax_t reason_file_size_limit = 64u * 1024u;
// At most this many rejected files, newest first, go into the summary.
constexpr std::size_t rejected_lines_shown = 10;
// How many further "{now}-{n}-{name}" candidates archive_destination tries.
constexpr int extra_archive_names = 1000;

// Written in place of each control character or separator found by single_line.
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Text from a file (its name, its content) shown in a one-line place: control characters and
// line or paragraph separators are replaced, so it can never start a line of its own.
// Expects valid UTF-8.
std::string single_line(std::string_view text)
{
    // Works on bytes: multi-byte characters other than the matched sequences are copied unchanged,
    // so valid UTF-8 stays valid. Example: "a", line feed, "b" becomes "a", the replacement
    // character, "b".
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += replacement_character;
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += replacement_character;  // C1 controls U+0080..U+009F
            ++i;
        } else if (byte == 0xE2 && i + 2 < text.size() && text[i + 1] == '\x80' &&
                   (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += replacement_character;  // U+2028, U+2029
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string shown_name(const fs::path& file) { return single_line(platform::lossy_utf8(file.filename().native())); }

// replace_extension adds the dot, so "ops.json" becomes "ops.reason.txt" beside the moved file.
fs::path reason_file_of(fs::path moved_file) { return moved_file.replace_extension("reason.txt"); }

bool something_at(const fs::path& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as taken; a status
    // error counts as nothing there.
    return fs::exists(fs::symlink_status(path, ec));
}

// A name also counts as taken when a reason file for it exists, so a new rejected file never lands
// beside an old reason.
bool name_taken(const fs::path& path) { return something_at(path) || something_at(reason_file_of(path)); }

std::string unreadable(const fs::path& file, std::string_view why)
{
    return "impossibile leggere " + platform::display_path(file) + ": " + std::string(why);
}

// The reason why an inbox file is refused, or its operations.
Result<std::vector<EventInput>> read_inbox_file(const fs::path& file)
{
    using Operations = Result<std::vector<EventInput>>;
    // The size limit applies while reading and only a regular file is read; UTF-8 is checked
    // before parsing, as the JSON reader and single_line expect valid text.
    platform::BoundedRead read = platform::read_regular_file(file, inbox_file_size_limit);
    switch (read.status) {
    case platform::ReadStatus::failed:
        return Operations::fail(unreadable(file, platform::os_error_text(read.error)));
    case platform::ReadStatus::not_regular:
        return Operations::fail(unreadable(file, "non è un file regolare"));
    case platform::ReadStatus::too_large:
        return Operations::fail(unreadable(file, "file troppo grande (più di " + std::to_string(inbox_file_size_limit / (1024 * 1024)) + " MiB)"));
    case platform::ReadStatus::ok:
        break;
    }
    if (!is_valid_utf8(read.bytes)) return Operations::fail(unreadable(file, invalid_utf8_text));
    return read_inbox_operations(read.bytes);
}

// The inbox entries with the extension "json" (exactly), in byte order of their names,
// which is code point order for UTF-8 names.
Result<std::vector<fs::path>> inbox_files(const fs::path& inbox)
{
    std::error_code ec;
    fs::directory_iterator it(inbox, ec);
    if (ec) {
        return Result<std::vector<fs::path>>::fail("impossibile leggere " + platform::display_path(inbox) + ": " +
                                                    platform::os_error_text(ec));
    }
    std::vector<fs::path> files;
    // An error while iterating stops the listing silently; the files found so far are still
    // returned.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        // A name such as ".json" has no extension in std::filesystem and is skipped, as is
        // ".JSON".
        if (path.extension() == ".json") files.push_back(path);
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    return Result<std::vector<fs::path>>::ok(std::move(files));
}

// Moves `file` into `folder` under a free name; gives the new path or the stop message.
Result<fs::path> archive(const fs::path& file, const fs::path& folder, std::uint64_t now)
{
    const std::string name = file.filename().native();
    fs::path destination;
    std::error_code error;
    // Another writer may take the chosen name first: the rename refuses, so choose again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        destination = archive_destination(folder, name, now);
        error = platform::rename_no_replace(file, destination);
        if (!error) return Result<fs::path>::ok(destination);
        if (error != std::errc::file_exists) break;
    }
    return Result<fs::path>::fail("impossibile archiviare " + platform::display_path(file) + " in " +
                                  platform::display_path(destination) + ": " + platform::os_error_text(error));
}

}  // namespace

InboxScan scan_inbox(const fs::path& data_dir, std::uint64_t now)
{
    InboxScan scan;
    const fs::path inbox = data_dir / "inbox";
    const fs::path processed = data_dir / "inbox/processed";
    const fs::path rejected = data_dir / "inbox/rejected";

    auto files = inbox_files(inbox);
    if (!files) {
        scan.failure = files.error();
        return scan;
    }
    // Each file is moved before its operations are kept; a failed move ends the scan, returning
    // the accepted entries gathered so far.
    for (const fs::path& file : files.value()) {
        auto operations = read_inbox_file(file);
        const bool accepted = operations.has_value();
        auto moved = archive(file, accepted ? processed : rejected, now);
        if (!moved) {
            scan.failure = moved.error();
            return scan;
        }
        const std::string name = shown_name(file);
        if (accepted) {
            for (EventInput& input : operations.value()) {
                // The system name comes from the file, so it is made one line before it reaches
                // the view.
                input.system = single_line(input.system);
                scan.accepted.push_back({std::move(input), name});
            }
            continue;
        }
        const std::string reason = single_line(operations.error());
        // The reason file sits next to the moved file in rejected; failing to write it ends the
        // scan.
        if (MaybeError failure = write_atomic(reason_file_of(moved.value()), reason)) {
            scan.failure = std::move(failure);
            return scan;
        }
        scan.rejected.push_back({name, reason});
    }
    return scan;
}

namespace {

void append_records(Session& session, const std::vector<InboxOperation>& accepted, std::uint64_t now)
{
    for (const InboxOperation& operation : accepted) {
        // Every record carries the same time and the name of its source file, with
        // evaluate_operation supplying its evaluation.
        session.state.events.push_back(
            make_event_record(now, operation.source_file, operation.input, evaluate_operation(operation.input)));
    }
    // trim_events runs once, after the whole batch is appended.
    trim_events(session.state.events);
}

// Switches the automatic check off for good: the user must switch it on again.
void stop_automatic_check(Window& window, Session& session, const std::string& message, std::uint64_t now)
{
    // Switched off in the Session first so the saved state carries the stop.
    session.state.settings.monitoring = false;
    (void)save_state(session.data_dir, session.state);  // the stop itself is the news
    // The message may name an inbox file: one line in the status strip.
    window.set_status_text("Controllo automatico fermato: " + single_line(message));
    refresh_view(window, session, now);
}

std::string poll_status(std::size_t accepted, std::size_t rejected)
{
    // Example: 3 accepted, 0 rejected gives "3 operazioni verificate dalla cartella inbox.";
    // poll_inbox never calls this with both zero.
    if (rejected == 0) return std::to_string(accepted) + " operazioni verificate dalla cartella inbox.";
    if (accepted == 0) return std::to_string(rejected) + " file rifiutati: controlla il motivo qui sotto.";
    return std::to_string(accepted) + " operazioni verificate; " + std::to_string(rejected) + " file rifiutati.";
}

}  // namespace

Result<std::vector<EventInput>> read_inbox_operations(std::string_view text)
{
    using Operations = Result<std::vector<EventInput>>;
    // The limit is counted while the text is read, so an oversized array is never built.
    OperationsReading read = read_operations(text, inbox_file_operation_limit);
    if (read.json_error) return Operations::fail("JSON non valido: " + *read.json_error);
    if (read.count > inbox_file_operation_limit) {
        return Operations::fail("troppe operazioni nel file: " + std::to_string(read.count) + " (al massimo " +
                                std::to_string(inbox_file_operation_limit) + ")");
    }
    if (read.operation_error) return Operations::fail("evento non valido: " + *read.operation_error);
    return Operations::ok(std::move(read.operations));
}

fs::path archive_destination(const fs::path& folder, std::string_view name)
{
    return archive_destination(folder, name, now_unix_seconds());
}

fs::path archive_destination(const fs::path& folder, std::string_view name, std::uint64_t now)
{
    // The plain name is tried first, then "{now}-name", then "{now}-2-name" up to
    // "{now}-1001-name". Example with now 100 and "a.json" taken: "100-a.json", or "100-2-a.json"
    // if that is taken too. If every candidate is taken, the last one is returned and the rename
    // in archive refuses it.
    fs::path candidate = folder / name;
    if (!name_taken(candidate)) return candidate;
    const std::string prefix = std::to_string(now) + "-";
    candidate = folder / (prefix + std::string(name));
    for (int n = 2; name_taken(candidate) && n < extra_archive_names + 2; ++n) {
        candidate = folder / (prefix + std::to_string(n) + "-" + std::string(name));
    }
    return candidate;
}

std::vector<std::string> list_rejected_files(const fs::path& data_dir)
{
    struct Line {
        std::string text;
        fs::file_time_type modified;
    };
    std::vector<Line> lines;
    std::error_code ec;
    fs::directory_iterator it(data_dir / "inbox/rejected", ec);
    // A missing or unreadable rejected folder gives an empty list.
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        // Only .txt entries are read as reason files; one whose time or content cannot be read, or
        // that is not valid UTF-8, is skipped.
        if (path.extension() != ".txt") continue;
        std::error_code time_error;
        const fs::file_time_type modified = it->last_write_time(time_error);
        if (time_error) continue;
        const platform::BoundedRead read = platform::read_regular_file(path, reason_file_size_limit);
        if (read.status != platform::ReadStatus::ok || !is_valid_utf8(read.bytes)) continue;

        std::string name = path.stem().native();
        constexpr std::string_view suffix = ".reason";
        while (std::string_view(name).ends_with(suffix)) name.resize(name.size() - suffix.size());
        const std::string reason = single_line(trim_white_space(read.bytes));
        lines.push_back({single_line(platform::lossy_utf8(name)) + " — " + reason, modified});
    }
    // Newest first; stable, so equal times keep directory order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.modified > b.modified; });
    std::vector<std::string> result;
    for (std::size_t i = 0; i < lines.size() && i < rejected_lines_shown; ++i) result.push_back(std::move(lines[i].text));
    return result;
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

void poll_inbox(Window* window, Session& session) { poll_inbox(window, session, now_unix_seconds()); }

void poll_inbox(Window* window, Session& session, std::uint64_t now)
{
    // Nothing happens without a window or while monitoring is off.
    if (window == nullptr || !session.state.settings.monitoring) return;
    if (MaybeError failure = ensure_data_folders(session.data_dir)) {
        stop_automatic_check(*window, session, *failure, now);
        return;
    }
    const InboxScan scan = scan_inbox(session.data_dir, now);
    // Files already moved to "processed" are never read again: record them even when the
    // scan stopped part-way.
    append_records(session, scan.accepted, now);
    if (scan.failure) {
        stop_automatic_check(*window, session, *scan.failure, now);
        return;
    }
    // The summary is rebuilt only when this scan rejected something.
    if (!scan.rejected.empty()) {
        session.rejected_summary = format_rejected_files(list_rejected_files(session.data_dir));
    }
    // With nothing new the state is not saved and the status text is left as it was.
    if (scan.accepted.empty() && scan.rejected.empty()) return;

    if (MaybeError failure = save_state(session.data_dir, session.state)) {
        // The records stay in memory and reach the file with the next successful save.
        session.state.settings.monitoring = false;
        window->set_status_text("Controllo automatico fermato: " + *failure);
    } else {
        window->set_status_text(poll_status(scan.accepted.size(), scan.rejected.size()));
    }
    refresh_view(*window, session, now);
}

void toggle_automatic_check(Window* window, Session& session)
{
    if (window == nullptr) return;
    bool& monitoring = session.state.settings.monitoring;
    // The flag is flipped before saving and stays flipped in memory even when the save fails.
    monitoring = !monitoring;
    if (MaybeError failure = save_state(session.data_dir, session.state)) {
        window->set_status_text("ERRORE: " + *failure);
    } else if (monitoring) {
        window->set_status_text(
            "Controllo automatico attivato: Velmora EU ora aspetta file dai progetti collegati.");
    } else {
        window->set_status_text("Controllo automatico disattivato.");
    }
    refresh_view(*window, session);
}

}  // namespace velmora
