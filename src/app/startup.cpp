#include "app/startup.h"

#include <functional>
#include <string_view>
#include <utility>

#include "compliance/operations/inbox/inbox.h"
#include "compliance/register/record_digest.h"
#include "compliance/register/register_beside.h"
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

std::string startup_status_text(const std::optional<std::string>& warning, const std::string& news)
{
    if (!warning) return news;
    return "ATTENZIONE: " + *warning + (news.empty() ? "" : " " + news);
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
    // What earlier runs left beside the register (a run that could not save into it at its
    // exit, a save that was stopped) is merged into it now.
    if (loaded.which != RegisterLoadCase::not_read) startup.news = take_in_registers_beside(*session, now_unix_seconds());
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

std::uint64_t register_fingerprint(const AppState& state)
{
    Digest d;
    d.add(static_cast<std::uint64_t>(state.version));
    d.add(state.settings.monitoring);
    d.add(std::string_view(state.settings.activeModule));
    d.add(static_cast<std::uint64_t>(state.projects.size()));
    for (const Project& p : state.projects) d.add(record_digest(p));
    d.add(static_cast<std::uint64_t>(state.assessments.size()));
    for (const Assessment& a : state.assessments) d.add(record_digest(a));
    d.add(static_cast<std::uint64_t>(state.events.size()));
    for (const EventRecord& e : state.events) d.add(record_digest(e));
    return d.value();
}

ExitSave::ExitSave(std::shared_ptr<Session> session, std::uint64_t fingerprint_at_start)
    : session_(std::move(session)), fingerprint_at_start_(fingerprint_at_start)
{
}

ExitOutcome ExitSave::operator()()
{
    if (done_) return outcome_;
    outcome_ = save_at_exit(*session_, fingerprint_at_start_);
    // Saved, or saved beside: a second ask writes nothing more.
    done_ = !outcome_.error || !outcome_.beside.empty();
    return outcome_;
}

ExitOutcome save_at_exit(Session& session, std::uint64_t fingerprint_at_start)
{
    ExitOutcome outcome;
    if (register_fingerprint(session.state) == fingerprint_at_start) return outcome;
    // Every successful save wrote exactly this text, so an equal file is the last save of
    // the register as it stands now.
    const std::string text = serialize_state(session.state);
    auto on_disk = read_text_file(register_path(session.data_dir));
    if (on_disk && on_disk.value() == text) return outcome;
    outcome.error = save_state(session);
    if (!outcome.error) return outcome;
    // Not into "state.json": beside it, for the next start to merge.
    Result<fs::path> beside = save_register_beside(session);
    if (beside) {
        outcome.beside = beside.value();
        return outcome;
    }
    outcome.beside_error = beside.error();
    outcome.lost = records_not_in_register(session);
    return outcome;
}

std::string exit_saved_beside_text(const fs::path& data_dir, const ExitOutcome& outcome)
{
    return "le modifiche di questa sessione non sono entrate nel registro " +
           platform::display_path(register_path(data_dir)) + " (" + outcome.error.value_or("") + "): sono salvate in " +
           platform::display_path(outcome.beside) + " e saranno aggiunte al registro al prossimo avvio di Velmora EU.";
}

std::string exit_question_text(const ExitOutcome& outcome)
{
    const std::string lost = outcome.lost == 1 ? "1 registrazione" : std::to_string(outcome.lost) + " registrazioni";
    return "Le modifiche di questa sessione non sono salvate: " + outcome.error.value_or("") +
           ". Non è stato possibile salvarle nemmeno in un file a parte: " + outcome.beside_error +
           ". Se chiudi ora Velmora EU, si perdono " + lost + " che il registro non contiene.";
}

}  // namespace velmora::app
