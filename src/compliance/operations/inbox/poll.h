#pragma once

// The automatic check's poll: take, record, archive, in that order.

#include <cstdint>

#include "compliance/operations/inbox/take.h"
#include "compliance/register/session.h"
#include "compliance/window/window.h"
#include "platform/safe_files.h"

namespace velmora {

// One look into the inbox (the body of the 2.5 s timer); does nothing while the automatic
// check is off. A file that its writer still holds open is left for a later poll; a file whose
// name this system cannot use is left too, and named in the status line once per run. `window` is null when the window is gone; `now` is the clock for records
// and archive names; `files` does the reads and moves.
//
// Exactly once: each file is first claimed, moved without replacing into the claim folder
// "inbox/claimed/{now}" (the second its records will carry), so the version read is the one
// archived and a writer can only ever make a new file under the name. Then its records are
// saved, then it is archived. The register tells whether a claimed file was recorded: within a
// second a key (the name as text, as this system takes it; see claim_key) is one file's, the
// first of the key in that second's claim folders, and a record with the second and the key is
// that file's (SecondKeys). A poll first finishes what an interrupted one left claimed: recorded
// files are archived, the others read where they lie and recorded with their folder's second,
// any other file of a key claimed into this poll's second before its holder is finished, within
// part of the poll's share while new files wait.
//
// The poll opens the inbox's folders once and makes every step in them. It stops, saying why,
// when one of them is now under another's name since the last poll, or when a name no longer
// leads to the folder it holds before its records are saved (open_inbox_folders).
void poll_inbox(Window* window, Session& session);
void poll_inbox(Window* window, Session& session, std::uint64_t now,
                const platform::FileOperations& files = platform::system_files(), const PollLimits& limits = {});

// switch_automatic_check: flips the automatic check and saves the register.
void toggle_automatic_check(Window* window, Session& session);

}  // namespace velmora
