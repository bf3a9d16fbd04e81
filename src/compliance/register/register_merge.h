#pragma once

// One register out of two that went apart: this copy's and another's (a register another copy
// or program wrote, a register saved beside "state.json").

#include <cstddef>
#include <optional>

#include "compliance/register/records.h"

namespace velmora {

struct RegisterMerge {
    AppState merged;
    // The operations and saved checks of the other register that this copy lacked, as many
    // as the merged register holds.
    std::size_t theirs_added = 0;
    // Those of this copy's that the other lacked, as many as the merged register holds.
    std::size_t mine_added = 0;
    // Whether the merged register is not this copy's as it was.
    bool mine_changed = false;
};

// The other register with what this copy holds and the other lacks:
// - operations and saved checks: the other's, and this copy's that it lacks (record by record,
//   whole: a record both hold is kept once, two equal records of one side stay two). The two
//   go together by time (`occurredAt`, `createdAt`), each in its own order, the other's first
//   at equal times; where one side holds nothing the other lacks, its order is kept whole.
//   Then the 5000-operation limit, as after any append: what goes is the oldest of both, as
//   one register fed by both would have kept.
// - projects: the other's, then this copy's whose name (see same_project_name) it lacks.
// - settings: `monitoring` is this copy's own (the state of its automatic check, which no
//   other copy switches on or off; start-up switches it off whatever the file says);
//   `activeModule` is this copy's where it changed it since `settings_seen` (the settings of
//   the register it last read or wrote), else the other's; with no `settings_seen`, the
//   other's. `version` is this copy's.
RegisterMerge merge_registers(const AppState& mine, const AppState& theirs, const std::optional<Settings>& settings_seen);

}  // namespace velmora
