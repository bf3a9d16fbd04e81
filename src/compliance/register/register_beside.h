#pragma once

// Registers that lie beside "state.json": saved there at an exit that could not write
// "state.json" ("state.conflict-{unix}.json"), or left by a save that was stopped (its
// temporary file, "state.{...}.tmp"). Start-up takes their records in.

#include <cstdint>
#include <filesystem>
#include <string>

#include "compliance/register/session.h"
#include "compliance/result.h"

namespace velmora {

// How long a save's temporary file stays untouched before start-up takes it for one left by a
// copy that was stopped: a save in progress, of another copy too, changes it within seconds.
inline constexpr std::uint64_t stale_temporary_seconds = 5 * 60;

// Start-up, for a session whose register was read (or found missing): merges into the session's
// register (merge_registers, this copy's settings kept) the records of every
// "state.conflict-*.json" of the data folder and of every save's temporary file ("state.tmp",
// "state.*.tmp") unchanged for `stale_temporary_seconds` that holds a whole register, and saves
// the register when that added anything. Then, and only then, each conflict file is renamed
// "state.merged-{...}.json" (a name that replaces nothing), so that it is not merged again,
// and such temporary files are removed, with those that hold no whole register. A stop in
// between merges them again at the next start, adding nothing twice. The status line's text:
// "Aggiunte al registro {n} registrazioni salvate a parte in {file}, ora {renamed}." (several
// files: "... in {k} file state.conflict-*.json, ora state.merged-*.json."), "Aggiunte al
// registro {n} registrazioni di un salvataggio interrotto.", "ATTENZIONE: {file} non è
// leggibile: {error}." for a conflict file that cannot be read (left as it is), or the save's
// failure as "ATTENZIONE: {error}"; empty when nothing was added.
std::string take_in_registers_beside(Session& session, std::uint64_t now);

// Writes the session's register to "state.conflict-{unix}.json" beside "state.json" (or
// "-{unix}-{n}.json": a name that replaces nothing), whole and flushed, for the next start to
// merge: where it went, or the failure.
Result<std::filesystem::path> save_register_beside(const Session& session);

// How many of the operations and saved checks of the session's register "state.json" lacks
// (all of them when it cannot be read).
std::size_t records_not_in_register(const Session& session);

}  // namespace velmora
