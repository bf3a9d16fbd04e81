#include "compliance/operations/inbox.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "compliance/register/json/json.h"
#include "compliance/operations/operation_rules.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "compliance/text_trim.h"
#include "compliance/unicode_text.h"
#include "compliance/window/view_refresh.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/safe_files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Reason files are ours and short; anything bigger in the rejected folder is not one.
constexpr std::uintmax_t reason_file_size_limit = 64u * 1024u;
constexpr std::size_t rejected_lines_shown = 10;
// How many further "{now}-{n}-{name}" candidates archive_destination tries.
constexpr int extra_archive_names = 1000;

std::string source_name(const fs::path& file) { return platform::lossy_utf8(platform::path_utf8(file.filename())); }

fs::path reason_file_of(fs::path moved_file) { return moved_file.replace_extension("reason.txt"); }

bool something_at(const fs::path& path) { return platform::file_status(path, false).kind != platform::FileKind::missing; }

bool name_taken(const fs::path& path) { return something_at(path) || something_at(reason_file_of(path)); }

// "{prefix}{name}" within the file system's name limit, also for the reason file when asked.
// The prefix, the start of the stem and the extension stay; the cut never splits a UTF-8
// sequence, so a name that was text stays text.
std::string fitted_name(std::string_view prefix, std::string_view name, bool reason_file)
{
    constexpr std::string_view reason_extension = ".reason.txt";
    const std::string extension = platform::path_utf8(platform::utf8_path(name).extension());
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    const std::size_t tail = std::max(extension.size(), reason_file ? reason_extension.size() : 0);
    if (prefix.size() + stem.size() + tail <= platform::file_name_max) return std::string(prefix) + std::string(name);
    std::size_t keep = platform::file_name_max - std::min(platform::file_name_max, prefix.size() + tail);
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    return std::string(prefix) + std::string(stem.substr(0, keep)) + extension;
}

// The names archive_destination goes through, in order: the plain name when it fits with its
// reason file (candidate 0), then "{now}-{name}" (1), then "{now}-{n}-{name}" (n = 2, 3, ...).
class ArchiveNames {
public:
    ArchiveNames(const fs::path& folder, std::string_view name, std::uint64_t now, bool reason_file)
        : folder_(folder), name_(name), prefix_(std::to_string(now) + "-"), reason_file_(reason_file),
          next_(fitted_name("", name, reason_file) == name ? 0 : 1)
    {
    }
    // The next candidate, or nothing once they are all given.
    std::optional<fs::path> next()
    {
        const int n = next_++;
        if (n == 0) return folder_ / platform::utf8_path(name_);
        if (n == 1) return folder_ / platform::utf8_path(fitted_name(prefix_, name_, reason_file_));
        if (n < extra_archive_names + 2) {
            return folder_ / platform::utf8_path(fitted_name(prefix_ + std::to_string(n) + "-", name_, reason_file_));
        }
        return std::nullopt;
    }

private:
    const fs::path& folder_;
    std::string_view name_;
    std::string prefix_;
    bool reason_file_;
    int next_;
};

std::string unreadable(const fs::path& file, std::string_view why)
{
    return "impossibile leggere " + platform::display_path(file) + ": " + std::string(why);
}

bool gone(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

// An inbox file read: its operations, the reason it is refused, or nothing when it is gone.
std::optional<Result<std::vector<EventInput>>> read_inbox_file(const fs::path& file,
                                                               const platform::FileOperations& files)
{
    using Operations = Result<std::vector<EventInput>>;
    platform::BoundedRead read = files.read_regular_file(file, inbox_file_size_limit);
    switch (read.status) {
    case platform::ReadStatus::failed:
        if (gone(read.error)) return std::nullopt;
        return Operations::fail(unreadable(file, platform::os_error_text(read.error)));
    case platform::ReadStatus::not_regular:
        return Operations::fail(unreadable(file, "non è un file regolare"));
    case platform::ReadStatus::too_large:
        return Operations::fail(unreadable(file, "file troppo grande (più di " + std::to_string(inbox_file_size_limit / (1024 * 1024)) + " MiB)"));
    case platform::ReadStatus::ok:
        break;
    }
    if (!is_valid_utf8(read.bytes)) return Operations::fail(unreadable(file, invalid_utf8_text));
    auto operations = read_inbox_operations(read.bytes);
    if (operations) {
        for (const EventInput& input : operations.value()) {
            if (auto refusal = system_name_refusal(input.system)) return Operations::fail(std::move(*refusal));
        }
    }
    return operations;
}

// The inbox entries with the extension "json" (exactly), in code point order of their names
// (byte order of the names' UTF-8; on POSIX byte order of the names as they are).
Result<std::vector<fs::path>> inbox_files(const fs::path& inbox)
{
    std::vector<platform::FolderEntry> entries;
    if (const std::error_code error = platform::list_folder(inbox, entries)) {
        return Result<std::vector<fs::path>>::fail("impossibile leggere " + platform::display_path(inbox) + ": " +
                                                    platform::os_error_text(error));
    }
    std::vector<std::pair<std::string, fs::path>> named;
    for (platform::FolderEntry& entry : entries) {
        if (entry.path.extension() != ".json") continue;
        named.emplace_back(platform::path_utf8(entry.path.filename()), std::move(entry.path));
    }
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> files;
    files.reserve(named.size());
    for (auto& [name, path] : named) files.push_back(std::move(path));
    return Result<std::vector<fs::path>>::ok(std::move(files));
}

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
    return Moved::fail("impossibile archiviare " + platform::display_path(file) + " in " +
                       platform::display_path(destination) + ": " + platform::os_error_text(error));
}

// The operation records a poll appends, kept so that they can be taken back when their
// files stay in the inbox and will be read again.
class AppendedRecords {
public:
    AppendedRecords(std::vector<EventRecord>& events, const std::vector<InboxFile>& files, std::uint64_t now)
        : events_(events), before_(events.size())
    {
        for (const InboxFile& file : files) {
            if (file.reason) continue;
            for (const EventInput& input : file.operations) {
                events.push_back(make_event_record(now, file.source_file, input, evaluate_operation(input)));
            }
        }
        // trim_events, keeping what it drops.
        if (events.size() > max_events) {
            const auto cut = events.begin() + static_cast<std::ptrdiff_t>(events.size() - max_events);
            trimmed_.assign(std::make_move_iterator(events.begin()), std::make_move_iterator(cut));
            events.erase(events.begin(), cut);
        }
    }

    // Keeps only the first `keep` appended records, as if the others had never been.
    void take_back(std::size_t keep)
    {
        events_.insert(events_.begin(), std::make_move_iterator(trimmed_.begin()),
                       std::make_move_iterator(trimmed_.end()));
        trimmed_.clear();
        events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(before_ + keep), events_.end());
        trim_events(events_);
    }

private:
    std::vector<EventRecord>& events_;
    std::size_t before_;
    std::vector<EventRecord> trimmed_;
};

std::size_t operations_in(const std::vector<InboxFile>& files, std::size_t first_files)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < first_files && i < files.size(); ++i) {
        if (!files[i].reason) count += files[i].operations.size();
    }
    return count;
}

}  // namespace

InboxReading read_inbox(const fs::path& data_dir, const platform::FileOperations& files)
{
    InboxReading reading;
    auto paths = inbox_files(data_dir / "inbox");
    if (!paths) {
        reading.failure = paths.error();
        return reading;
    }
    for (fs::path& path : paths.value()) {
        auto read = read_inbox_file(path, files);
        if (!read) continue;  // gone since the listing
        InboxFile file;
        file.source_file = source_name(path);
        file.path = std::move(path);
        if (read->has_value()) {
            file.operations = std::move(*read).value();
        } else {
            file.reason = read->error();
        }
        reading.files.push_back(std::move(file));
    }
    return reading;
}

InboxArchive archive_inbox_files(const fs::path& data_dir, const std::vector<InboxFile>& read, std::uint64_t now,
                                 const platform::FileOperations& files)
{
    InboxArchive archived;
    const fs::path processed = data_dir / "inbox" / "processed";
    const fs::path rejected = data_dir / "inbox" / "rejected";
    for (const InboxFile& file : read) {
        const bool refused = file.reason.has_value();
        auto moved = archive(file.path, refused ? rejected : processed, refused, now, files);
        if (!moved) {
            archived.failure = moved.error();
            return archived;
        }
        ++archived.done;
        if (!refused || !moved.value()) continue;
        // The reason as it came: the places that show it on one line make it so.
        if (MaybeError failure = write_atomic(reason_file_of(*moved.value()), *file.reason)) {
            archived.failure = std::move(failure);
            return archived;
        }
        ++archived.rejected;
    }
    return archived;
}

namespace {

// Switches the automatic check off for good: the user must switch it on again.
void stop_automatic_check(Window& window, Session& session, const std::string& message, std::uint64_t now)
{
    session.state.settings.monitoring = false;
    (void)save_state(session);  // the stop itself is the news
    // The message may name an inbox file: one line in the status strip.
    window.set_status_text("Controllo automatico fermato: " + one_line(message));
    refresh_view(window, session, now);
}

std::string poll_status(std::size_t accepted, std::size_t rejected)
{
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

fs::path archive_destination(const fs::path& folder, std::string_view name, std::uint64_t now, bool reason_file)
{
    ArchiveNames names(folder, name, now, reason_file);
    fs::path candidate;
    while (std::optional<fs::path> next = names.next()) {
        candidate = std::move(*next);
        if (!name_taken(candidate)) break;
    }
    return candidate;
}

std::vector<std::string> list_rejected_files(const fs::path& data_dir)
{
    struct Line {
        std::string text;
        std::int64_t modified;
    };
    std::vector<Line> lines;
    std::vector<platform::FolderEntry> entries;
    // What could be listed before a failure is shown.
    (void)platform::list_folder(data_dir / "inbox" / "rejected", entries);
    for (const platform::FolderEntry& entry : entries) {
        const fs::path& path = entry.path;
        if (path.extension() != ".txt") continue;
        const platform::FileStatus status = platform::file_status(path);
        if (status.error || status.kind == platform::FileKind::missing) continue;
        const std::int64_t modified = status.modified;
        const platform::BoundedRead read = platform::read_regular_file(path, reason_file_size_limit);
        if (read.status != platform::ReadStatus::ok || !is_valid_utf8(read.bytes)) continue;

        std::string name = platform::path_utf8(path.stem());
        constexpr std::string_view suffix = ".reason";
        while (std::string_view(name).ends_with(suffix)) name.resize(name.size() - suffix.size());
        const std::string reason = one_line(trim_white_space(read.bytes));
        lines.push_back({one_line(platform::lossy_utf8(name)) + " — " + reason, modified});
    }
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

void poll_inbox(Window* window, Session& session, std::uint64_t now, const platform::FileOperations& files)
{
    if (window == nullptr || !session.state.settings.monitoring) return;
    if (MaybeError failure = ensure_data_folders(session.data_dir)) {
        stop_automatic_check(*window, session, *failure, now);
        return;
    }
    const InboxReading reading = read_inbox(session.data_dir, files);
    if (reading.failure) {
        stop_automatic_check(*window, session, *reading.failure, now);
        return;
    }
    std::size_t refused = 0;
    for (const InboxFile& file : reading.files) refused += file.reason ? 1 : 0;
    const std::size_t accepted = operations_in(reading.files, reading.files.size());

    if (accepted == 0 && refused == 0) {
        // Files without operations leave the inbox; there is nothing to record or save.
        const InboxArchive archived = archive_inbox_files(session.data_dir, reading.files, now, files);
        if (archived.failure) stop_automatic_check(*window, session, *archived.failure, now);
        return;
    }

    // The records are saved before any file leaves the inbox. A kill after the save and
    // before the last move leaves files in the inbox whose operations are already in the
    // register, and the next poll records them again. The other order would lose them for
    // good, since nothing reads the processed folder again: a record twice can be seen and
    // told apart by its time, an operation lost cannot be found. One save per poll.
    AppendedRecords appended(session.state.events, reading.files, now);
    if (MaybeError failure = save_state(session)) {
        // The files stay in the inbox and are recorded when the check is switched on again;
        // kept in memory as well, they would be recorded twice.
        appended.take_back(0);
        session.state.settings.monitoring = false;
        window->set_status_text("Controllo automatico fermato: " + one_line(*failure));
        refresh_view(*window, session, now);
        return;
    }
    const InboxArchive archived = archive_inbox_files(session.data_dir, reading.files, now, files);
    if (archived.failure) {
        // The files that stay in the inbox are read again by a later poll: their records go
        // now, and the stop saves the register without them.
        appended.take_back(operations_in(reading.files, archived.done));
        stop_automatic_check(*window, session, *archived.failure, now);
        return;
    }
    if (archived.rejected > 0) {
        session.rejected_summary = format_rejected_files(list_rejected_files(session.data_dir));
    }
    // Refused files that went away by themselves before their move are not counted.
    if (accepted > 0 || archived.rejected > 0) window->set_status_text(poll_status(accepted, archived.rejected));
    refresh_view(*window, session, now);
}

void toggle_automatic_check(Window* window, Session& session)
{
    if (window == nullptr) return;
    bool& monitoring = session.state.settings.monitoring;
    monitoring = !monitoring;
    if (MaybeError failure = save_state(session)) {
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
