#include "compliance/operations/inbox/inbox.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <system_error>
#include <unordered_set>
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
    // Without a reason file a name fits as it is when it fits at all: the plain name, the
    // usual case, costs no more than its join.
    ArchiveNames(const fs::path& folder, std::string_view name, std::uint64_t now, bool reason_file)
        : folder_(folder), name_(name), now_(now), reason_file_(reason_file),
          next_((reason_file ? fitted_name("", name, reason_file) == name : name.size() <= platform::file_name_max) ? 0 : 1)
    {
    }
    // The next candidate, or nothing once they are all given.
    std::optional<fs::path> next()
    {
        const int n = next_++;
        if (n == 0) return folder_ / platform::utf8_path(name_);
        if (prefix_.empty()) prefix_ = std::to_string(now_) + "-";
        if (n == 1) return folder_ / platform::utf8_path(fitted_name(prefix_, name_, reason_file_));
        if (n < extra_archive_names + 2) {
            return folder_ / platform::utf8_path(fitted_name(prefix_ + std::to_string(n) + "-", name_, reason_file_));
        }
        return std::nullopt;
    }

private:
    const fs::path& folder_;
    std::string_view name_;
    std::uint64_t now_;
    std::string prefix_;  // "{now}-", once a prefixed name is asked for
    bool reason_file_;
    int next_;
};

// The reader's texts for a text that ends before its value does.
constexpr std::string_view json_ended_early = "JSON non valido: EOF while parsing";

std::string unreadable(const fs::path& file, std::string_view why)
{
    return "impossibile leggere " + platform::display_path(file) + ": " + std::string(why);
}

// A claim or archive move that failed.
std::string move_failure(const fs::path& from, const fs::path& to, const std::error_code& error)
{
    return "impossibile archiviare " + platform::display_path(from) + " in " + platform::display_path(to) + ": " +
           platform::os_error_text(error);
}

bool gone(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

// The text ends inside a UTF-8 sequence that is whole so far: the rest may still come.
bool cut_inside_a_character(std::string_view bytes)
{
    std::size_t i = bytes.size();
    std::size_t continuation = 0;
    while (i > 0 && continuation < 3 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i == 0) return false;
    const auto lead = static_cast<unsigned char>(bytes[i - 1]);
    const std::size_t needed = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : 0;
    return continuation < needed && is_valid_utf8(bytes.substr(0, i - 1));
}

// A text that ends before its JSON does, changed a moment ago: its writer may not be done.
// The file is looked at again only here, for such a text: a writer holding it open may have
// changed it since the read.
bool still_being_written(const fs::path& file, const platform::BoundedRead& read, bool json_ended_early)
{
    if (!json_ended_early && !cut_inside_a_character(read.bytes)) return false;
    const auto recently = std::chrono::system_clock::now() - still_being_written_for;
    if (read.modified > recently) return true;
    const auto modified = platform::modified_nanoseconds(file);
    return modified && std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           std::chrono::nanoseconds(*modified))) > recently;
}

// A claimed file read: its operations or the reason it is refused; nothing when it is gone or
// still being written (`unfinished` set). Messages name the file where it was in the inbox,
// `inbox` joined with `name`.
std::optional<Result<std::vector<EventInput>>> read_inbox_file(const fs::path& file, const fs::path& inbox,
                                                               const fs::path& name,
                                                               const platform::FileOperations& files, bool& unfinished)
{
    using Operations = Result<std::vector<EventInput>>;
    unfinished = false;
    platform::BoundedRead read = files.read_regular_file(file, inbox_file_size_limit);
    const auto inbox_path = [&] { return inbox / name; };
    switch (read.status) {
    case platform::ReadStatus::failed:
        if (gone(read.error)) return std::nullopt;
        // Opened by another program since its claim: read again by a later poll.
        if (platform::held_by_another_program(read.error)) {
            unfinished = true;
            return std::nullopt;
        }
        return Operations::fail(unreadable(inbox_path(), platform::os_error_text(read.error)));
    case platform::ReadStatus::not_regular:
        return Operations::fail(unreadable(inbox_path(), "non è un file regolare"));
    case platform::ReadStatus::too_large:
        return Operations::fail(unreadable(inbox_path(), "file troppo grande (più di " + std::to_string(inbox_file_size_limit / (1024 * 1024)) + " MiB)"));
    case platform::ReadStatus::ok:
        break;
    }
    if (!is_valid_utf8(read.bytes)) {
        if (still_being_written(file, read, false)) {
            unfinished = true;
            return std::nullopt;
        }
        return Operations::fail(unreadable(inbox_path(), invalid_utf8_text));
    }
    auto operations = read_inbox_operations(read.bytes);
    if (!operations) {
        if (still_being_written(file, read, operations.error().starts_with(json_ended_early))) {
            unfinished = true;
            return std::nullopt;
        }
        return operations;
    }
    for (const EventInput& input : operations.value()) {
        if (auto refusal = system_name_refusal(input.system)) return Operations::fail(std::move(*refusal));
    }
    return operations;
}

// Whether the name's extension is ".json" exactly, as path::extension() tells it ("x.json",
// not ".json"), without making a path of its own.
bool has_json_extension(const fs::path& name)
{
    static const fs::path::string_type extension = fs::path(".json").native();
    const fs::path::string_type& text = name.native();
    return text.size() > extension.size() && text.compare(text.size() - extension.size(), extension.size(), extension) == 0;
}

// The entries of a listing that `take` keeps, in code point order of their names (byte order
// of the names' UTF-8; on POSIX byte order of the names as they are). Each name's key is made
// once, not once per comparison; the entries themselves are moved once, in order.
template <class Take>
std::vector<platform::FolderEntry> in_name_order(std::vector<platform::FolderEntry>& entries, const Take& take)
{
    std::vector<std::pair<std::string, std::size_t>> named;
    named.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (take(entries[i])) named.emplace_back(platform::path_utf8(entries[i].usable_name), i);
    }
    std::sort(named.begin(), named.end());
    std::vector<platform::FolderEntry> sorted;
    sorted.reserve(named.size());
    for (const auto& [key, i] : named) sorted.push_back(std::move(entries[i]));
    return sorted;
}

// The inbox entries with the extension "json" (exactly), in name order.
Result<std::vector<platform::FolderEntry>> inbox_files(const fs::path& inbox)
{
    using Entries = Result<std::vector<platform::FolderEntry>>;
    std::vector<platform::FolderEntry> entries;
    if (const std::error_code error = platform::list_folder(inbox, entries)) {
        return Entries::fail(unreadable(inbox, platform::os_error_text(error)));
    }
    return Entries::ok(
        in_name_order(entries, [](const platform::FolderEntry& entry) { return has_json_extension(entry.usable_name); }));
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
    return Moved::fail(move_failure(file, destination, error));
}

// The records a poll appends, kept so that they can be taken back when the save fails and
// their files are read again by a later poll.
class AppendedRecords {
public:
    AppendedRecords(std::vector<EventRecord>& events, const std::vector<InboxFile>& files, std::uint64_t now)
        : events_(events), before_(events.size())
    {
        std::size_t adding = 0;
        for (const InboxFile& file : files) {
            if (!file.reason && !file.recorded) adding += file.operations.size();
        }
        // trim_events, keeping what it drops. The records it would drop go first, when they are
        // all older ones: the rest then fit where they are, with no larger copy of the register's
        // records made for a moment.
        if (before_ + adding > max_events && before_ + adding - max_events <= before_) {
            drop_oldest(before_ + adding - max_events);
        }
        events.reserve(events.size() + adding);
        for (const InboxFile& file : files) {
            if (file.reason || file.recorded) continue;
            for (const EventInput& input : file.operations) {
                events.push_back(make_event_record(now, file.source_file, input, evaluate_operation(input)));
            }
        }
        if (events.size() > max_events) drop_oldest(events.size() - max_events);
    }

    std::size_t count() const { return events_.size() + trimmed_.size() - before_; }

    // As if they had never been appended.
    void take_back()
    {
        events_.erase(events_.end() - static_cast<std::ptrdiff_t>(count()), events_.end());
        events_.insert(events_.begin(), std::make_move_iterator(trimmed_.begin()), std::make_move_iterator(trimmed_.end()));
        trimmed_.clear();
    }

private:
    // At most one drop is made per poll: after the first the records fit.
    void drop_oldest(std::size_t count)
    {
        const auto cut = events_.begin() + static_cast<std::ptrdiff_t>(count);
        trimmed_.assign(std::make_move_iterator(events_.begin()), std::make_move_iterator(cut));
        events_.erase(events_.begin(), cut);
    }

    std::vector<EventRecord>& events_;
    std::size_t before_;
    std::vector<EventRecord> trimmed_;
};

constexpr std::string_view claim_folder_name = "claimed";

fs::path claim_root(const fs::path& data_dir) { return data_dir / "inbox" / claim_folder_name; }

// The source names the register holds for one second, worked out once per second asked.
class RecordedNames {
public:
    explicit RecordedNames(const std::vector<EventRecord>& events) : events_(events) {}
    bool contains(std::uint64_t second, const std::string& source)
    {
        auto at = by_second_.find(second);
        if (at == by_second_.end()) {
            std::unordered_set<std::string> names;
            for (const EventRecord& e : events_) {
                if (e.occurredAt == second) names.insert(e.sourceFile);
            }
            at = by_second_.emplace(second, std::move(names)).first;
        }
        return at->second.contains(source);
    }

private:
    const std::vector<EventRecord>& events_;
    std::map<std::uint64_t, std::unordered_set<std::string>> by_second_;
};

// A claim folder of an earlier poll and what lies in it.
struct ClaimFolder {
    std::uint64_t second = 0;
    fs::path path;
    std::vector<fs::path> files;   // claimed ".json" entries, in name order
    std::vector<fs::path> others;  // reason files written beside them
};

std::optional<std::uint64_t> second_of(const std::string& name)
{
    if (name.empty() || name.size() > 19 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoull(name);
}

// The ".json" entries of a listing in name order, and the others.
void sort_claimed(std::vector<platform::FolderEntry>& entries, std::vector<fs::path>& json, std::vector<fs::path>& others)
{
    for (platform::FolderEntry& entry : in_name_order(entries, [](const platform::FolderEntry&) { return true; })) {
        (entry.path.extension() == ".json" ? json : others).push_back(std::move(entry.path));
    }
}

// The claim folders of earlier polls, oldest first; nothing when there are none.
Result<std::vector<ClaimFolder>> claim_folders(const fs::path& data_dir)
{
    using Folders = Result<std::vector<ClaimFolder>>;
    std::vector<ClaimFolder> folders;
    const fs::path root = claim_root(data_dir);
    std::vector<platform::FolderEntry> seconds;
    if (const std::error_code error = platform::list_folder(root, seconds)) {
        if (gone(error) || platform::file_status(root, false).kind == platform::FileKind::missing) return Folders::ok({});
        return Folders::fail(unreadable(root, platform::os_error_text(error)));
    }
    for (const platform::FolderEntry& entry : seconds) {
        const auto second = second_of(entry.name);
        if (!second) continue;
        ClaimFolder folder;
        folder.second = *second;
        folder.path = entry.path;
        std::vector<platform::FolderEntry> entries;
        if (platform::list_folder(folder.path, entries)) continue;  // not a folder, or gone
        sort_claimed(entries, folder.files, folder.others);
        folders.push_back(std::move(folder));
    }
    std::sort(folders.begin(), folders.end(), [](const ClaimFolder& a, const ClaimFolder& b) { return a.second < b.second; });
    return Folders::ok(std::move(folders));
}

// Removes an earlier poll's claim folder once nothing claimed is left in it.
void remove_finished_claim_folder(const fs::path& folder)
{
    std::vector<platform::FolderEntry> entries;
    if (platform::list_folder(folder, entries)) return;
    for (const platform::FolderEntry& entry : entries) {
        if (entry.path.extension() == ".json") return;
    }
    for (const platform::FolderEntry& entry : entries) (void)platform::remove_file(entry.path);
    (void)platform::remove_folder(folder);
}

// A claimed file whose records the register holds already: archived only.
InboxFile recorded_claim(const fs::path& file, std::string source)
{
    InboxFile done;
    done.path = file;
    done.source_file = std::move(source);
    done.recorded = true;
    return done;
}

// A claim move that fails without stopping the poll: the name is taken in this poll's claim
// folder, the file went away, or its writer still has it open. The file waits for a later
// poll, whole by then.
bool claim_waits(const std::error_code& error)
{
    return error == std::errc::file_exists || gone(error) || platform::held_by_another_program(error);
}

// The last change of a folder, or 0 when it cannot be told.
std::int64_t folder_changed(const fs::path& folder) { return platform::modified_nanoseconds(folder).value_or(0); }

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

InboxBatch take_inbox_files(const fs::path& data_dir, std::uint64_t now, const std::vector<EventRecord>& events,
                            const platform::FileOperations& files, const PollLimits& limits)
{
    InboxBatch batch;
    const auto started = std::chrono::steady_clock::now();
    const fs::path inbox = data_dir / "inbox";
    const fs::path claim = claim_root(data_dir) / std::to_string(now);
    RecordedNames recorded(events);
    bool claim_folder_made = false;
    bool claimed_from_inbox = false;
    std::vector<fs::path> flushed_later;  // earlier claim folders that files were taken out of
    std::size_t operations = 0;
    std::size_t taken = 0;

    const auto make_claim_folder = [&]() -> bool {
        if (claim_folder_made) return true;
        if ((batch.failure = make_folder(claim))) return false;
        claim_folder_made = true;
        return true;
    };
    // Reads a file that lies claimed at `file` (claim/name), whose records name `source`; false
    // when the poll takes no more files.
    const auto read_claimed = [&](fs::path file, const fs::path& name, std::string source) -> bool {
        bool unfinished = false;
        auto read = read_inbox_file(file, inbox, name, files, unfinished);
        if (unfinished) {
            // Back to the inbox for a later poll; should its writer have made a new file under
            // the name meanwhile, it waits here, claimed, and is read again next time.
            (void)files.rename_no_replace(file, inbox / name);
            return true;
        }
        if (!read) return true;  // gone
        InboxFile taken_file;
        taken_file.path = std::move(file);
        taken_file.source_file = std::move(source);
        if (read->has_value()) {
            taken_file.operations = std::move(*read).value();
            // Over the poll's share of operations it stays claimed for the next poll.
            if (operations + taken_file.operations.size() > limits.operations) return false;
            operations += taken_file.operations.size();
        } else {
            taken_file.reason = read->error();
            // The reason is written beside the claimed file, under a short name of its own (the
            // file's name may leave no room for ".reason.txt"), and moves with it. It is whole
            // or absent, but not flushed file by file: a flush each held the window for tens of
            // milliseconds per refused file on a busy disk, and a power cut can cost only the
            // text of a reason, never a file or an operation.
            taken_file.reason_path = claim / (std::to_string(batch.files.size()) + ".reason.txt");
            if (MaybeError failure = write_atomic_unflushed(taken_file.reason_path, *taken_file.reason)) {
                batch.failure = std::move(failure);
                return false;
            }
        }
        batch.files.push_back(std::move(taken_file));
        ++taken;
        return taken < limits.files &&
               (taken < limits.files_at_least || std::chrono::steady_clock::now() - started < limits.file_work);
    };

    // What interrupted polls left claimed: archived when recorded, else read again, now.
    auto earlier = claim_folders(data_dir);
    if (!earlier) {
        batch.failure = earlier.error();
        return batch;
    }
    bool more = true;
    for (const ClaimFolder& folder : earlier.value()) {
        for (const fs::path& file : folder.files) {
            std::string source = source_name(file);
            if (recorded.contains(folder.second, source)) {
                batch.files.push_back(recorded_claim(file, std::move(source)));
                continue;
            }
            if (!more) continue;
            fs::path name = file.filename();
            if (folder.second != now) {
                // Into this poll's claim folder, whose second its records will carry.
                if (recorded.contains(now, source)) continue;
                if (!make_claim_folder()) return batch;
                const fs::path destination = claim / name;
                const std::error_code error = files.rename_no_replace(file, destination);
                if (error) {
                    if (claim_waits(error)) continue;
                    batch.failure = move_failure(file, destination, error);
                    return batch;
                }
                if (flushed_later.empty() || flushed_later.back() != folder.path) flushed_later.push_back(folder.path);
                more = read_claimed(destination, name, std::move(source));
            } else {
                more = read_claimed(file, name, std::move(source));
            }
            if (batch.failure) return batch;
        }
        // Reasons written by the interrupted poll are written again with their files.
        if (folder.second != now) {
            for (const fs::path& other : folder.others) (void)platform::remove_file(other);
        }
    }

    // New files, in name order, as far as the poll's share goes.
    if (more) {
        auto paths = inbox_files(inbox);
        if (!paths) {
            batch.failure = paths.error();
            return batch;
        }
        for (const platform::FolderEntry& entry : paths.value()) {
            // A name no path can hold, with no other name to reach the file by, stays; the poll
            // names it.
            if (!entry.reachable) {
                batch.left_in_inbox.push_back(entry.name);
                continue;
            }
            const fs::path& path = entry.path;
            // A name recorded in this second already waits for the next one: a record is
            // told by its second and its name.
            std::string source = source_name(entry.usable_name);
            if (recorded.contains(now, source)) continue;
            if (!make_claim_folder()) return batch;
            fs::path destination = claim / entry.usable_name;
            const std::error_code error = files.rename_no_replace(path, destination);
            if (error) {
                if (claim_waits(error)) continue;
                // The system refuses the name itself: the file stays, and the poll names it.
                if (platform::name_refused(error)) {
                    batch.left_in_inbox.push_back(entry.name);
                    continue;
                }
                batch.failure = move_failure(path, destination, error);
                return batch;
            }
            claimed_from_inbox = true;
            if (!read_claimed(std::move(destination), entry.usable_name, std::move(source)) || batch.failure) break;
        }
        if (batch.failure) return batch;
    }

    // The claims are on the disk before any record of them is: a claim lost in a power cut
    // would otherwise bring back into the inbox a file whose records are saved.
    std::vector<fs::path> to_flush;
    if (claimed_from_inbox) to_flush.push_back(inbox);
    to_flush.insert(to_flush.end(), flushed_later.begin(), flushed_later.end());
    if (claim_folder_made || taken > 0) to_flush.push_back(claim);
    if (claim_folder_made) to_flush.push_back(claim.parent_path());
    for (const fs::path& folder : to_flush) {
        if (const std::error_code error = platform::flush_folder(folder)) {
            batch.failure = "impossibile sincronizzare " + platform::display_path(folder) + ": " + platform::os_error_text(error);
            return batch;
        }
    }
    return batch;
}

InboxArchive archive_inbox_files(const fs::path& data_dir, const InboxBatch& batch, std::uint64_t now,
                                 const platform::FileOperations& files)
{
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
    // Claim folders left empty go; a move lost in a power cut only brings a file back into
    // its claim folder, where the next poll finds it recorded.
    auto folders = claim_folders(data_dir);
    if (folders) {
        for (const ClaimFolder& folder : folders.value()) {
            if (folder.files.empty()) remove_finished_claim_folder(folder.path);
        }
    }
    return archived;
}

void archive_recorded_claims(const fs::path& data_dir, const std::vector<EventRecord>& events, std::uint64_t now,
                             const platform::FileOperations& files)
{
    auto folders = claim_folders(data_dir);
    if (!folders || folders.value().empty()) return;
    RecordedNames recorded(events);
    InboxBatch batch;
    for (const ClaimFolder& folder : folders.value()) {
        for (const fs::path& file : folder.files) {
            const std::string source = source_name(file);
            if (recorded.contains(folder.second, source)) batch.files.push_back(recorded_claim(file, source));
        }
    }
    (void)archive_inbox_files(data_dir, batch, now, files);
}

std::size_t files_waiting(const fs::path& data_dir)
{
    std::size_t count = 0;
    if (auto paths = inbox_files(data_dir / "inbox")) count += paths.value().size();
    if (auto folders = claim_folders(data_dir)) {
        for (const ClaimFolder& folder : folders.value()) count += folder.files.size();
    }
    return count;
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
    std::vector<std::string> lines;
    for (auto& line : list_rejected_lines(data_dir).newest) lines.push_back(std::move(line.second));
    return lines;
}

Session::RejectedLines list_rejected_lines(const fs::path& data_dir)
{
    // Every reason file is looked at, but only those shown are read: the folder may hold a
    // great many. The folder's time is taken first, so a change while it is listed is seen as
    // one by the next poll.
    Session::RejectedLines seen;
    const fs::path folder = data_dir / "inbox" / "rejected";
    seen.folder_changed = folder_changed(folder);
    struct Entry {
        fs::path path;
        std::int64_t modified;
    };
    std::vector<Entry> entries;
    std::vector<platform::FolderEntry> listed;
    // What could be listed before a failure is shown.
    if (platform::list_folder(folder, listed) && listed.empty()) return seen;
    seen.known = seen.folder_changed != 0;
    for (const platform::FolderEntry& entry : listed) {
        const fs::path& path = entry.path;
        if (path.extension() != ".txt") continue;
        const auto modified = platform::modified_nanoseconds(path);
        if (!modified) continue;
        entries.push_back({path, *modified});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    for (const Entry& entry : entries) {
        if (seen.newest.size() == rejected_lines_shown) break;
        const platform::BoundedRead read = platform::read_regular_file(entry.path, reason_file_size_limit);
        if (read.status != platform::ReadStatus::ok || !is_valid_utf8(read.bytes)) continue;
        seen.newest.emplace_back(entry.modified, rejected_line(entry.path, read.bytes));
    }
    return seen;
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

void poll_inbox(Window* window, Session& session, std::uint64_t now, const platform::FileOperations& files,
                const PollLimits& limits)
{
    if (window == nullptr || !session.state.settings.monitoring) return;
    if (MaybeError failure = ensure_data_folders(session.data_dir)) {
        stop_automatic_check(*window, session, *failure, now);
        return;
    }
    const InboxBatch batch = take_inbox_files(session.data_dir, now, session.state.events, files, limits);
    if (batch.failure) {
        // Nothing is recorded yet: what was claimed is read again by the next poll.
        stop_automatic_check(*window, session, *batch.failure, now);
        return;
    }
    std::size_t refused = 0;
    for (const InboxFile& file : batch.files) refused += file.reason ? 1 : 0;

    // The records are saved before any file is archived, and a claimed file whose records are
    // in the register is archived without being read again: a kill anywhere in between leaves
    // each operation recorded once.
    AppendedRecords appended(session.state.events, batch.files, now);
    const std::size_t accepted = appended.count();
    if (accepted > 0 || refused > 0) {
        // The poll made the data folders as it began.
        if (MaybeError failure = save_state_in_made_folders(session)) {
            // The files stay claimed and are recorded by the next poll; kept in memory as
            // well, they would be recorded twice.
            appended.take_back();
            session.state.settings.monitoring = false;
            window->set_status_text("Controllo automatico fermato: " + one_line(*failure));
            refresh_view(*window, session, now);
            return;
        }
    }
    const fs::path rejected = session.data_dir / "inbox" / "rejected";
    // Looked at only when a file may go there.
    const std::int64_t rejected_before = refused > 0 ? folder_changed(rejected) : 0;
    const InboxArchive archived = archive_inbox_files(session.data_dir, batch, now, files);
    if (archived.failure) {
        // The records are saved: the files still claimed are archived by a later poll.
        stop_automatic_check(*window, session, *archived.failure, now);
        return;
    }
    // Files whose names this system cannot use stay in the inbox: each is named once.
    std::string left;
    for (const std::string& name : batch.left_in_inbox) {
        if (!session.inbox_names_shown.insert(name).second) continue;
        left += (left.empty() ? "" : ", ") + one_line(name);
    }
    if (!left.empty()) left = "File lasciati nella cartella inbox, con un nome non valido su questo sistema: " + left + ".";
    if (accepted == 0 && refused == 0) {
        // Nothing recorded or refused: no status, unless a file is to be named.
        if (!left.empty()) {
            window->set_status_text(left);
            refresh_view(*window, session, now);
        }
        return;
    }
    if (archived.rejected > 0) {
        Session::RejectedLines& seen = session.rejected_lines;
        if (seen.known && rejected_before != 0 && rejected_before == seen.folder_changed) {
            // The folder is as the last look left it: this poll's reason files join the lines.
            for (const auto& [reason_file, reason] : archived.reason_files) {
                if (const auto modified = platform::modified_nanoseconds(reason_file)) {
                    seen.newest.emplace_back(*modified, rejected_line(reason_file, reason));
                }
            }
            keep_newest(seen.newest);
            seen.folder_changed = folder_changed(rejected);
        } else {
            seen = list_rejected_lines(session.data_dir);
        }
        std::vector<std::string> lines;
        for (const auto& line : seen.newest) lines.push_back(line.second);
        session.rejected_summary = format_rejected_files(lines);
    }
    // Refused files that went away by themselves before their move are not counted.
    if (accepted > 0 || archived.rejected > 0) {
        window->set_status_text(poll_status(accepted, archived.rejected) + (left.empty() ? "" : " " + left));
    } else if (!left.empty()) {
        window->set_status_text(left);
    }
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
