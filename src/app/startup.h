#pragma once

// The part of start-up that needs no display: the data folder, the register, the Session,
// and the one-copy-per-folder lock; and the save at exit of changes that never reached the
// register file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "compliance/register/records.h"
#include "compliance/register/register_file.h"
#include "compliance/result.h"
#include "compliance/register/session.h"
#include "platform/instance_lock.h"

namespace velmora::app {

// The register of start-up and the warning that goes with it.
struct LoadedState {
    AppState state;
    std::optional<std::string> warning;
    RegisterLoadCase which = RegisterLoadCase::missing;
    bool keep_file_aside = false;  // see RegisterLoad
    RegisterSeen seen;             // see RegisterLoad
    std::string held_detail;       // why the start cannot go on, when the file is held
};

// The register load: prepares the data folders (when that fails the file is not read and
// the warning is the folder error), then reads "state.json" (missing: silently the default
// register; unreadable: the default register and "stato locale non leggibile: {}").
// The register is returned as read: start_session applies version 3 and monitoring off.
LoadedState load_state(const std::filesystem::path& data_dir);

// Everything start-up prepares before the window exists.
struct Startup {
    std::shared_ptr<Session> session;
    // The text that goes into "ATTENZIONE: {}", when there is one; a lock taken without a
    // private folder for its names is said there too.
    std::optional<std::string> warning;
    // The fingerprint of the register as it stood after start-up, for the save at exit.
    std::uint64_t fingerprint_at_start = 0;
    // What was merged into the register from beside it (see take_in_registers_beside), for
    // the status line; empty when nothing was.
    std::string news;
};

// "ATTENZIONE: {}" with the warning, followed by the news; the news alone without a warning;
// or the empty text.
std::string startup_status_text(const std::optional<std::string>& warning, const std::string& news = {});

// The first steps of start-up: the data folders (first attempt) and the lock.
struct LockedDataFolder {
    std::filesystem::path data_dir;
    std::optional<std::string> folder_error;  // the first attempt's, for the start-up message
    platform::InstanceLock lock;
};

// Fails when another copy of the application holds the data folder or its lock cannot be
// taken; the message says which. The lock goes into the Session, which keeps it for the run.
Result<LockedDataFolder> lock_data_folder(const std::filesystem::path& data_dir);

// The rest of start-up for a data folder whose lock is held: the register load (second
// attempt at the folders), version 3 and monitoring off, the rejected-files text. Touches
// nothing but the data folder, so it may run beside the toolkit's own start. Fails when
// another program keeps the register file from being read past the wait.
Result<Startup> finish_session(LockedDataFolder locked);

// Steps of start-up up to the Session: the data folders (first attempt), the lock, the
// register load (second attempt), version 3 and monitoring off, the rejected-files text.
// Fails, before the register is read, when another copy of the application holds the
// data folder or its lock cannot be taken, and after the load when another program holds the
// register file past the wait; the message says which.
Result<Startup> start_session(const std::filesystem::path& data_dir);

// A 64-bit digest of every field of the register: equal registers give equal values, and a
// changed register a different one but for a chance of 1 in 2^64. Cheaper than keeping a
// copy of a full register for the whole run.
std::uint64_t register_fingerprint(const AppState& state);

// What the save at exit did.
struct ExitOutcome {
    // The save into "state.json" failed: why.
    MaybeError error;
    // Where the register went instead (see save_register_beside), or empty.
    std::filesystem::path beside;
    // Why it could not go there either, and how many of its records are then lost on closing
    // (see records_not_in_register).
    std::string beside_error;
    std::size_t lost = 0;
};

// At the end of the run: when the register in memory is no longer the one of start-up and
// the register file does not hold it either (a save failed and nothing saved it since),
// saves it once more through save_state; when that fails, it is saved beside "state.json"
// (save_register_beside), for the next start to merge.
ExitOutcome save_at_exit(Session& session, std::uint64_t fingerprint_at_start);

// The save at exit of a run, done once however often it is asked for: on Windows the end of
// the logon session asks before the loop ends (the process may be ended right after), the
// user's request to end asks before the window closes, and the run asks again once its loop
// has ended. Once it has saved (into "state.json" or beside it, or found nothing to save), later
// asks do nothing and give the same outcome; a failed one is tried again at the next ask.
class ExitSave {
public:
    ExitSave(std::shared_ptr<Session> session, std::uint64_t fingerprint_at_start);
    ExitOutcome operator()();

private:
    std::shared_ptr<Session> session_;
    std::uint64_t fingerprint_at_start_;
    bool done_ = false;
    ExitOutcome outcome_;
};

// What the window says when the register went beside "state.json" at exit: "le modifiche di
// questa sessione non sono entrate nel registro {register} ({error}): sono salvate in {file}
// e saranno aggiunte al registro al prossimo avvio di Velmora EU."
std::string exit_saved_beside_text(const std::filesystem::path& data_dir, const ExitOutcome& outcome);

// The question before closing when the records could be saved nowhere: "Le modifiche di questa
// sessione non sono salvate: {error}. Non è stato possibile salvarle nemmeno in un file a
// parte: {error}. Se chiudi ora Velmora EU, si perdono {n} registrazioni che il registro non
// contiene." ("1 registrazione").
std::string exit_question_text(const ExitOutcome& outcome);

}  // namespace velmora::app
