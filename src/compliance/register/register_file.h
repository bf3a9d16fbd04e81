#pragma once

// The register file and the data folders on disk, the one atomic file writer, the clock of the
// register and the cap on stored operations.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/register/records.h"
#include "compliance/register/session.h"
#include "compliance/result.h"

namespace velmora {

// The data folder (not created): "eu.quintavo.velmora/velmora-eu" inside the application-data
// folder (APPDATA when set, also when empty); "velmora-eu" in the temporary folder when no
// application-data folder can be named (start-up checks that one: startup_data_folder).
std::filesystem::path data_folder();

// The data folder start-up uses: data_folder(), where the one in the temporary folder (which
// another user can make first) is taken only when it is, or is made now as, a folder of this
// user's own that no other user may enter (see platform::make_private_folder). Otherwise
// nothing can be saved, and the failure says why: "nessuna cartella privata in cui salvare il
// registro: la cartella dei dati delle applicazioni non è impostata e {folder} {why}".
Result<std::filesystem::path> startup_data_folder();

// Creates `folder` with its missing parents (readable by the user alone). Failure:
// "impossibile creare {folder}: {error}".
MaybeError make_folder(const std::filesystem::path& folder);

// Creates the data folder, "inbox", "inbox/processed" and "inbox/rejected" with make_folder;
// its first failure.
MaybeError ensure_data_folders(const std::filesystem::path& data_dir);

// "state.json" in the data folder.
std::filesystem::path register_path(const std::filesystem::path& data_dir);

// Writes the whole register to "state.json" through write_atomic, after ensure_data_folders.
// Replaces whatever register file is there: for a data folder whose file this run has read.
MaybeError save_state(const std::filesystem::path& data_dir, const AppState& state);

// The session's save of its register (`state` becomes the session's register first). While
// session.keep_register_aside is set, a register file there is first moved aside to
// "state.unreadable-{unix}.json" (a name that replaces nothing), once; when that move fails the
// save fails and the old file stays where it is. First the session's folder lock is asked
// whether the data folder on disk is still its own (see InstanceLock::follow); when another
// copy holds it, nothing is written:
// "impossibile salvare {register}: la cartella dati è ora aperta da un'altra copia di Velmora EU".
// The register is written to a temporary file of this save's own ("state.{16 hex}.tmp") and
// takes the place of "state.json" only when the file there is still the one this copy last
// read or wrote (session.register_seen; none read: none there; a file the system gives no
// number is told by its content). When another copy or program wrote it since, it is read and
// merged with this copy's register (merge_registers), and the merge is written in its place,
// checked the same way, again and again should it move meanwhile; after 20 rounds the save
// gives up: "impossibile salvare {register}: un'altra copia di Velmora EU o un altro programma
// lo ha riscritto a ogni tentativo". One that cannot be read is set aside as
// "state.unreadable-{unix}.json". After a save the session's register is what "state.json"
// holds, and the session's news (see saved_news) says what came from elsewhere; a failed save
// leaves the session's register as it was, and what it took out of "state.json" on the way to
// the next save (RegisterSeen::held).
// A failure is kept in session.unsaved until a save succeeds.
MaybeError save_state(Session& session, const AppState& state);
MaybeError save_state(Session& session);

// The status line's text after a successful save whose own news is `news`, followed by what the
// save merged or set aside: "Aggiunte al registro {n} registrazioni scritte da un'altra copia di
// Velmora EU o da un altro programma." ("Aggiunta ... 1 registrazione scritta ..."), and for a
// file there that could not be read "ATTENZIONE: un registro non leggibile scritto in {register}
// da un altro programma è messo da parte in {file}."
std::string saved_news(const Session& session, std::string news);

// The status line's text of an action that saves nothing: while the session's register is
// unsaved (Session::unsaved), `news` followed by " ATTENZIONE: il registro non è salvato: {why}."
// (each ended by a full stop, `why` on one line), so that other news never hides the failure.
std::string unsaved_news(const Session& session, std::string news);

// save_state(session) for a caller that has just made the data folders with
// ensure_data_folders itself and reported its failure: the folders are not made a second time.
MaybeError save_state_in_made_folders(Session& session);

// Why the lock of one copy per data folder could not be taken: "impossibile prendere il blocco
// di una sola copia di Velmora EU per la cartella dati {data_dir}: {error}".
std::string folder_lock_failure(const std::filesystem::path& data_dir, std::string_view error);

// The temporary file of a write: the target with its last extension replaced by "tmp".
std::filesystem::path temporary_path(const std::filesystem::path& target);

// Temporary file beside the target (made anew, so no planted link is followed), all bytes
// written, flushed, renamed over the target, folder flushed. Failures:
// "impossibile creare {tmp}: {}", "impossibile scrivere {tmp}: {}",
// "impossibile sincronizzare {tmp}: {}", "impossibile finalizzare {target}: {}".
// After a failure the target is untouched.
MaybeError write_atomic(const std::filesystem::path& target, std::string_view bytes);
// The same, whole or not at all, but left to the system to put on the disk: for many small
// files that can be written again (a reason file), where a flush each would hold the window.
// A failed write leaves no temporary file.
MaybeError write_atomic_unflushed(const std::filesystem::path& target, std::string_view bytes);

// Whole seconds since 1970-01-01 UTC; 0 before 1970.
std::uint64_t now_unix_seconds();
std::uint64_t unix_seconds_at(std::chrono::system_clock::time_point time);

// Keeps the newest 5000 operation records, in their order.
inline constexpr std::size_t max_events = 5000;
void trim_events(std::vector<EventRecord>& events);

// The detail of a register file that is a FIFO, socket or device.
inline constexpr std::string_view not_regular_file_text = "non è un file regolare";

// A whole regular file read as UTF-8 text. Errors: "{system message} (os error {code})",
// `not_regular_file_text`, or "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path);

// Start-up's reading of the register file.
enum class RegisterLoadCase {
    missing,     // no register file (or its existence cannot be established): default register
    loaded,      // read and accepted
    unreadable,  // exists but cannot be read or is refused: default register and a detail
    not_read,    // the data folders could not be prepared, the file was not looked at
    held,        // another program holds the file and did not let go in time: nothing read,
                 // the file is the user's and must be neither replaced nor kept aside
};

struct RegisterLoad {
    AppState state;
    RegisterLoadCase which = RegisterLoadCase::missing;
    std::string detail;  // "stato locale non leggibile: {}" for `unreadable`, the refusal for `held`, else empty
    // The file on disk, if any, is not the register read: the session's first save keeps it
    // aside instead of replacing it (see Session::keep_register_aside).
    bool keep_file_aside = false;
    // The file read (`loaded`) or that none was there (`missing`): Session::register_seen.
    RegisterSeen seen;
};

// Reads "state.json" of the data folder. The register is given as read: start-up itself then
// sets version 3 and switches monitoring off. `keep_file_aside` is set in every case but
// `loaded`, `held` and a plainly missing file. A file held by another program is waited for
// as a save waits for it; `held` when it is still held after that.
RegisterLoad load_register(const std::filesystem::path& data_dir);

// For start-up when the data folders could not be prepared: the default register, with
// `keep_file_aside` set.
RegisterLoad register_not_read();

}  // namespace velmora
