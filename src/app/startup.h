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
};

// "ATTENZIONE: {}" with the warning, or the empty text.
std::string startup_status_text(const std::optional<std::string>& warning);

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

// At the end of the run: when the register in memory is no longer the one of start-up and
// the register file does not hold it either (a save failed and nothing saved it since),
// saves it once more through save_state. Nothing, or the save's error.
MaybeError save_at_exit(Session& session, std::uint64_t fingerprint_at_start);

// The save at exit of a run, done once however often it is asked for: on Windows the end of
// the logon session asks before the loop ends (the process may be ended right after), and the
// run asks again once its loop has ended. Once it has succeeded (or found nothing to save),
// later asks do nothing; a failed one is tried again at the next ask.
class ExitSave {
public:
    ExitSave(std::shared_ptr<Session> session, std::uint64_t fingerprint_at_start);
    MaybeError operator()();

private:
    std::shared_ptr<Session> session_;
    std::uint64_t fingerprint_at_start_;
    bool done_ = false;
};

}  // namespace velmora::app
