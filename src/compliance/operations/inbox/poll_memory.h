#pragma once

// What the automatic check keeps from one poll to the next, held in the Session.

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/safe_files.h"

namespace velmora {

// Inbox files that polls found held by another program (Windows), by name in name order: later
// polls pass them by and look at them again in turn, the next after `looked_again_after`.
struct HeldInboxFiles {
    std::vector<std::string> names;
    std::string looked_again_after;
};

// The identities of the inbox's folders as a poll opened them, in the order the inbox,
// "claimed", "processed", "rejected"; none for a folder not open or not told.
using InboxIdentities = std::array<std::optional<platform::FileIdentity>, 4>;

// The automatic check's memory between its polls, kept while it is switched off: switched on
// again, it still knows the folders it held, so an exchange made meanwhile stops it too.
struct InboxMemory {
    // The inbox's folders as the last poll opened them: a poll that finds one of them under
    // another's name stops.
    InboxIdentities folders{};
    HeldInboxFiles held;
    // How many files the status line was last told wait for another program; 0 when it says none.
    std::size_t held_said = 0;
    // Inbox files whose names this system cannot use, named in the status line once already.
    std::set<std::string> names_shown;
};

}  // namespace velmora
