/*
 * Brings registers left beside the main one into the session, and writes the session's register
 * out as a separate conflict file. take_in_registers_beside merges conflict files and stale
 * temporaries into session.state and saves once. Only after that save does it rename the conflict
 * files to state.merged-… and remove the temporaries, so a failed save leaves every source file in
 * place for the next pass. It returns an Italian summary for the user. records_not_in_register
 * counts what the folder's register lacks.
 */
#include "compliance/register/register_beside.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "compliance/register/register_file.h"
#include "compliance/register/register_io.h"
#include "compliance/register/register_merge.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::display_path;
using namespace register_io;

namespace {

constexpr std::string_view conflict_prefix = "state.conflict-";
constexpr std::string_view merged_prefix = "state.merged-";

bool is_conflict_file(std::string_view name)
{
    // At least one byte must stand between the prefix and ".json": "state.conflict-.json" is 20
    // bytes and is not taken.
    return name.starts_with(conflict_prefix) && name.ends_with(".json") && name.size() > conflict_prefix.size() + 5;
}

// The temporary file of a save: "state.tmp" of earlier versions, "state.{...}.tmp" of this one.
bool is_temporary_file(std::string_view name)
{
    // The same rule applies here: "state." and ".tmp" make 10 bytes, so "state.x.tmp" counts and
    // "state..tmp" does not.
    return name == "state.tmp" || (name.starts_with("state.") && name.ends_with(".tmp") && name.size() > 10);
}

// "Aggiunte al registro {n} registrazioni {kept}" ("Aggiunta ... 1 registrazione ..."), with
// `kept` in its singular and plural form.
std::string registrations(std::size_t n, std::string_view one, std::string_view many)
{
    if (n == 1) return "Aggiunta al registro 1 registrazione " + std::string(one);
    return "Aggiunte al registro " + std::to_string(n) + " registrazioni " + std::string(many);
}

// Renames the conflict file `file` to "state.merged-{...}.json" (or "-{n}" before ".json"):
// where it went, or nothing when it could not be renamed.
std::optional<fs::path> mark_merged(const fs::path& file)
{
    const std::string name = file.filename().string();
    // This takes the part between the prefix and ".json": "state.conflict-123.json" gives "123"
    // and becomes "state.merged-123.json", or "state.merged-123-2.json" for n = 2.
    const std::string rest = name.substr(conflict_prefix.size(), name.size() - conflict_prefix.size() - 5);
    const platform::KeptAside kept = platform::keep_aside(file, 100, [&](int n) {
        const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        return file.parent_path() / (std::string(merged_prefix) + rest + suffix + ".json");
    });
    if (kept.error) return std::nullopt;
    return kept.destination;
}

}  // namespace

std::string take_in_registers_beside(Session& session, std::uint64_t now)
{
    std::vector<platform::FolderEntry> entries;
    // A truthy result from listing the folder ends the pass with no news.
    if (platform::list_folder(session.data_dir, entries)) return {};
    std::vector<fs::path> conflicts;       // merged, to be renamed once saved
    std::vector<fs::path> temporaries;     // stale, to be removed once saved
    std::size_t from_conflicts = 0;
    std::size_t from_temporaries = 0;
    std::vector<std::string> notes;
    // The settings are copied before any merge. merge_in puts them back, so a file beside never
    // changes the session's settings.
    const Settings settings = session.state.settings;
    const auto merge_in = [&](const AppState& beside) {
        RegisterMerge merge = merge_registers(session.state, beside, std::nullopt);
        merge.merged.settings = settings;
        // session.state is replaced only when the merge changed it. The returned theirs_added is
        // added to the caller's count.
        if (merge.mine_changed) session.state = std::move(merge.merged);
        return merge.theirs_added;
    };
    // In name order, so that the oldest conflict files come first.
    std::sort(entries.begin(), entries.end(),
              [](const platform::FolderEntry& a, const platform::FolderEntry& b) { return a.name < b.name; });
    for (const platform::FolderEntry& entry : entries) {
        if (!entry.reachable) continue;
        if (is_conflict_file(entry.name)) {
            FoundRegister found = read_found_register(entry.path);
            if (found.kind == FoundRegister::Kind::read) {
                from_conflicts += merge_in(found.state);
                conflicts.push_back(entry.path);
            } else if (found.kind == FoundRegister::Kind::unreadable) {
                notes.push_back("ATTENZIONE: " + display_path(entry.path) + " non è leggibile: " + found.error + ".");
            }
            continue;
        }
        if (!is_temporary_file(entry.name)) continue;
        // Another copy's save in progress changes its file within seconds: such a file stays.
        if (now < stale_temporary_seconds) continue;
        const std::optional<std::int64_t> changed = platform::modified_nanoseconds(entry.path);
        // The limit is in nanoseconds, to match the file's time. Were the limit 60 s at now =
        // 1000, a file changed at 940 s or later would stay.
        const std::int64_t limit = static_cast<std::int64_t>(now - stale_temporary_seconds) * 1'000'000'000;
        if (!changed || *changed >= limit) continue;
        if (platform::file_status(entry.path, false).kind != platform::FileKind::regular) continue;
        FoundRegister found = read_found_register(entry.path);
        if (found.kind == FoundRegister::Kind::read) from_temporaries += merge_in(found.state);
        // A temporary is removed even when it could not be read, unless it was found held.
        if (!found.held) temporaries.push_back(entry.path);
    }

    if (from_conflicts + from_temporaries > 0) {
        // The save comes first: when it fails nothing is renamed or removed, so the same files are
        // merged again next time.
        if (MaybeError error = save_state(session)) return "ATTENZIONE: " + *error;
    }
    std::vector<fs::path> renamed;
    for (const fs::path& file : conflicts) {
        if (std::optional<fs::path> to = mark_merged(file)) renamed.push_back(*to);
    }
    for (const fs::path& file : temporaries) (void)platform::remove_file(file);
    // The folder is flushed whenever there were conflict files, whether or not any rename
    // succeeded.
    if (!conflicts.empty()) (void)platform::flush_folder(session.data_dir);

    std::string news;
    const auto add = [&news](const std::string& text) { news += (news.empty() ? "" : " ") + text; };
    if (from_conflicts > 0) {
        // One file is named only when exactly one conflict was merged and renamed. Otherwise the
        // count and the name patterns are given.
        if (conflicts.size() == 1 && renamed.size() == 1) {
            add(registrations(from_conflicts, "salvata", "salvate") + " a parte in " + display_path(conflicts.front()) +
                ", ora " + display_path(renamed.front()) + ".");
        } else {
            add(registrations(from_conflicts, "salvata", "salvate") + " a parte in " + std::to_string(conflicts.size()) +
                " file state.conflict-*.json, ora state.merged-*.json.");
        }
    }
    if (from_temporaries > 0) add(registrations(from_temporaries, "di", "di") + " un salvataggio interrotto.");
    for (const std::string& note : notes) add(note);
    return news;
}

Result<fs::path> save_register_beside(const Session& session)
{
    using R = Result<fs::path>;
    const std::string stamp = std::to_string(now_unix_seconds());
    // Each attempt takes a fresh temporary name. When the write neither fails nor writes, the next
    // suffix -2, -3 … is tried, up to 100 names.
    for (int n = 1; n <= 100; ++n) {
        const fs::path file =
            session.data_dir / ("state.conflict-" + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".json");
        const fs::path temporary = new_temporary_name(session.data_dir);
        const platform::CheckedWrite write = platform::write_replacing(
            file, temporary, new_temporary_name(session.data_dir),
            [&](const platform::WritePiece& piece) { return produce_register(session.state, piece); },
            platform::ExpectedTarget{true, {}});
        if (write.failure) return R::fail(write_failure_text(*write.failure, file, temporary));
        if (write.written) return R::ok(file);
    }
    return R::fail("impossibile creare un file state.conflict-" + stamp + "-*.json in " + display_path(session.data_dir));
}

std::size_t records_not_in_register(const Session& session)
{
    const FoundRegister found = read_found_register(register_path(session.data_dir));
    // With no readable register, every event and assessment counts as missing; projects are not
    // counted.
    if (found.kind != FoundRegister::Kind::read) return session.state.events.size() + session.state.assessments.size();
    // Otherwise the count is the merge's mine_added, with session.state passed as the first
    // register.
    return merge_registers(session.state, found.state, std::nullopt).mine_added;
}

}  // namespace velmora
