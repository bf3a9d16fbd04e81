#include "app/startup.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "compliance/operations/inbox/inbox.h"
#include "compliance/register/register_json.h"
#include "platform/os_error.h"

namespace velmora::app {

namespace fs = std::filesystem;

LoadedState load_state(const fs::path& data_dir)
{
    LoadedState loaded;
    RegisterLoad load;
    if (auto folder_error = ensure_data_folders(data_dir)) {
        load = register_not_read();
        loaded.warning = std::move(folder_error);
    } else {
        load = load_register(data_dir);
        if (load.which == RegisterLoadCase::unreadable) loaded.warning = load.detail;
        if (load.which == RegisterLoadCase::held) loaded.held_detail = load.detail;
    }
    loaded.state = std::move(load.state);
    loaded.which = load.which;
    loaded.keep_file_aside = load.keep_file_aside;
    loaded.seen = std::move(load.seen);
    return loaded;
}

std::string startup_status_text(const std::optional<std::string>& warning)
{
    return warning ? "ATTENZIONE: " + *warning : std::string();
}

namespace {

// Why a start cannot go on with the lock in `state`; nothing when it is held.
std::optional<std::string> refusal(platform::InstanceLock::State state, const platform::InstanceLock& lock,
                                   const fs::path& data_dir)
{
    switch (state) {
    case platform::InstanceLock::State::held: break;
    case platform::InstanceLock::State::busy:
        // An error says the lock file alone is held: a copy of a user who shares the folder, or
        // on another machine, for which closing a window here is no advice.
        return "Velmora EU è già aperto con la cartella dati " + platform::display_path(data_dir) + ": " +
               (lock.error().empty() ? "chiudi l'altra finestra di Velmora EU e riprova" : lock.error()) + ".";
    case platform::InstanceLock::State::unavailable:
        return folder_lock_failure(data_dir, lock.error());
    }
    return std::nullopt;
}

}  // namespace

Result<LockedDataFolder> lock_data_folder(const fs::path& data_dir)
{
    // The first attempt only decides the start-up message; load_state tries again and that
    // attempt decides whether the register file is read.
    std::optional<std::string> folder_error = ensure_data_folders(data_dir);

    // Two copies on one data folder would each save their own register over the other's, so
    // a start that cannot take the lock, for whatever reason, does not go on.
    platform::InstanceLock lock = platform::InstanceLock::acquire(data_dir);
    if (auto refused = refusal(lock.state(), lock, data_dir)) return Result<LockedDataFolder>::fail(std::move(*refused));
    return Result<LockedDataFolder>::ok({data_dir, std::move(folder_error), std::move(lock)});
}

Result<Startup> finish_session(LockedDataFolder locked)
{
    LoadedState loaded = load_state(locked.data_dir);
    // The load's own attempt may have made the folder that the lock could not reach before.
    if (auto refused = refusal(locked.lock.follow(), locked.lock, locked.data_dir)) {
        return Result<Startup>::fail(std::move(*refused));
    }
    // The user's register is there but another program keeps it from being read: a start with
    // an empty register would save over it.
    if (loaded.which == RegisterLoadCase::held) return Result<Startup>::fail(loaded.held_detail);
    loaded.state.version = 3;
    loaded.state.settings.monitoring = false;

    auto session = std::make_shared<Session>();
    session->data_dir = locked.data_dir;
    session->folder_lock = std::make_shared<platform::InstanceLock>(std::move(locked.lock));
    session->state = std::move(loaded.state);
    session->keep_register_aside = loaded.keep_file_aside;
    session->register_seen = std::move(loaded.seen);
    session->rejected_lines = list_rejected_lines(locked.data_dir);
    std::vector<std::string> lines;
    for (const auto& line : session->rejected_lines.newest) lines.push_back(line.second);
    session->rejected_summary = format_rejected_files(lines);

    Startup startup;
    startup.fingerprint_at_start = register_fingerprint(session->state);
    startup.session = std::move(session);
    startup.warning = locked.folder_error ? std::move(locked.folder_error) : std::move(loaded.warning);
    // Said once, at the start: the run goes on with the lock file alone, or without it.
    const auto add_note = [&](const std::string& note) {
        startup.warning = startup.warning ? *startup.warning + "; " + note : note;
    };
    const platform::InstanceLock& lock = *startup.session->folder_lock;
    if (lock.without_private_names()) {
        add_note("nessuna cartella privata dell'utente per i blocchi di Velmora EU: un'altra copia è tenuta fuori solo "
                 "dal file di blocco della cartella dati");
    }
    using LockFile = platform::InstanceLock::LockFile;
    if ((lock.lock_file() == LockFile::not_a_file || lock.lock_file() == LockFile::no_file_locks) &&
        !lock.error().empty()) {
        add_note(lock.error());
    }
    return Result<Startup>::ok(std::move(startup));
}

Result<Startup> start_session(const fs::path& data_dir)
{
    auto locked = lock_data_folder(data_dir);
    if (!locked) return Result<Startup>::fail(locked.error());
    return finish_session(std::move(locked).value());
}

namespace {

class Digest {
public:
    void add(std::uint64_t value)
    {
        // splitmix64 finaliser over the running value, so order and position count.
        std::uint64_t z = (hash_ ^ value) + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        hash_ = z ^ (z >> 31);
    }
    void add(std::string_view text)
    {
        add(static_cast<std::uint64_t>(text.size()));
        const char* p = text.data();
        std::size_t left = text.size();
        // The text's own digest, then mixed into the running value like any number.
        std::uint64_t value = 0x27d4eb2f165667c5ull;
        if (left >= 32) {
            // A register is megabytes of text: four independent lanes keep the processor's
            // multipliers busy, where one chained hash waits on each step.
            std::uint64_t lanes[4] = {value, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull};
            for (; left >= 32; p += 32, left -= 32) {
                for (int lane = 0; lane < 4; ++lane) lanes[lane] = round(lanes[lane], load(p + 8 * lane, 8));
            }
            value = lanes[0] + rotate(lanes[1], 7) + rotate(lanes[2], 12) + rotate(lanes[3], 18);
        }
        for (; left >= 8; p += 8, left -= 8) value = round(value, load(p, 8));
        if (left > 0) value = round(value, load(p, left));
        add(value);
    }
    void add(bool flag) { add(static_cast<std::uint64_t>(flag ? 1 : 0)); }
    void add(const OptionalFlag& flag) { add(static_cast<std::uint64_t>(flag ? (*flag ? 2 : 1) : 0)); }
    std::uint64_t value() const { return hash_; }

private:
    static std::uint64_t load(const char* p, std::size_t n)
    {
        std::uint64_t v = 0;
        std::memcpy(&v, p, n);
        return v;
    }
    static std::uint64_t round(std::uint64_t lane, std::uint64_t value)
    {
        lane += value * 0xc2b2ae3d27d4eb4full;
        return rotate(lane, 31) * 0x9e3779b185ebca87ull;
    }
    static std::uint64_t rotate(std::uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }

    std::uint64_t hash_ = 0x243f6a8885a308d3ull;
};

}  // namespace

std::uint64_t register_fingerprint(const AppState& state)
{
    Digest d;
    d.add(static_cast<std::uint64_t>(state.version));
    d.add(state.settings.monitoring);
    d.add(state.settings.activeModule);
    d.add(static_cast<std::uint64_t>(state.projects.size()));
    for (const Project& p : state.projects) {
        d.add(p.name);
        d.add(p.createdAt);
    }
    d.add(static_cast<std::uint64_t>(state.assessments.size()));
    for (const Assessment& a : state.assessments) {
        for (const std::string* text : {&a.assessmentId, &a.subjectName, &a.projectName, &a.role, &a.compiler,
                                        &a.responsible, &a.participants, &a.approver, &a.appVersion,
                                        &a.regulationVersion, &a.classification, &a.report}) {
            d.add(std::string_view(*text));
        }
        d.add(a.createdAt);
        d.add(a.operationalYes);
        d.add(static_cast<std::uint64_t>(a.evidenceCoverage));
        d.add(static_cast<std::uint64_t>(a.answers.size()));
        for (const auto& [key, yes] : a.answers) {
            d.add(std::string_view(key));
            d.add(yes);
        }
    }
    d.add(static_cast<std::uint64_t>(state.events.size()));
    for (const EventRecord& e : state.events) {
        d.add(e.occurredAt);
        d.add(std::string_view(e.sourceFile));
        d.add(std::string_view(e.input.system));
        for (const OptionalFlag* flag : {&e.input.affectsPerson, &e.input.humanOversight, &e.input.aiInteraction,
                                         &e.input.disclosure, &e.input.publicAiContent, &e.input.labelled}) {
            d.add(*flag);
        }
        d.add(std::string_view(e.verdict));
        d.add(e.operationalYes);
        d.add(std::string_view(e.severity));
        d.add(static_cast<std::uint64_t>(e.reasons.size()));
        for (const std::string& reason : e.reasons) d.add(std::string_view(reason));
        d.add(std::string_view(e.report));
    }
    return d.value();
}

ExitSave::ExitSave(std::shared_ptr<Session> session, std::uint64_t fingerprint_at_start)
    : session_(std::move(session)), fingerprint_at_start_(fingerprint_at_start)
{
}

MaybeError ExitSave::operator()()
{
    if (done_) return std::nullopt;
    MaybeError outcome = save_at_exit(*session_, fingerprint_at_start_);
    done_ = !outcome;
    return outcome;
}

MaybeError save_at_exit(Session& session, std::uint64_t fingerprint_at_start)
{
    if (register_fingerprint(session.state) == fingerprint_at_start) return std::nullopt;
    // Every successful save wrote exactly this text, so an equal file is the last save of
    // the register as it stands now.
    const std::string text = serialize_state(session.state);
    auto on_disk = read_text_file(session_register_file(session));
    if (on_disk && on_disk.value() == text) return std::nullopt;
    return save_state(session);
}

}  // namespace velmora::app
