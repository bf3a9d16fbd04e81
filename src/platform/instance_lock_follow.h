#pragma once

// InstanceLock::follow, the same on every system: each system's InstanceLock::Held gives the
// steps, on what it holds there.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/instance_lock.h"

namespace velmora::platform::instance_lock_detail {

// `Held` gives, for the data folder at a path:
//   std::optional<Now> now_at(path)            the folder there now; none when there is none
//   bool holds(const Now&)                     whether that is the folder held
//   bool holds_file(const Now&, path)          whether the lock file at its name is the one held
//   LockFile take_file(const Now&, path, File&, error)
//                                              takes that folder's lock file; `error` says why when
//                                              refused; `file` left empty when there is none to
//                                              hold
//   State take_folder(Now&, error)             takes that folder itself; `error` when unavailable
//   void keep(Now&&, File&&)                   holds that folder from now on, and lets go the old
// and its member `file`, the lock file held.
// `lock_file` is what became of the lock file, when it was looked at.
template <class Held>
InstanceLock::State follow_folder(Held& held, const std::filesystem::path& folder, std::string& error,
                                  InstanceLock::LockFile& lock_file)
{
    using State = InstanceLock::State;
    std::optional<typename Held::Now> now = held.now_at(folder);
    // Not there, or no folder: the save that asks fails by itself and replaces nothing.
    if (!now) return State::held;
    typename Held::File file;
    if (held.holds(*now)) {
        // The folder held: is its lock file still the one held (not removed, not replaced)?
        if (held.holds_file(*now, folder)) return State::held;
        lock_file = held.take_file(*now, folder, file, error);
        const State taken = InstanceLock::state_of(lock_file);
        if (taken == State::held) held.file = std::move(file);
        return taken;
    }
    // Another folder stands at the path now (made since the start, its drive come back, or put
    // in the place of the one held): taken whole before the one held is let go.
    if (const State taken = held.take_folder(*now, error); taken != State::held) return taken;
    lock_file = held.take_file(*now, folder, file, error);
    const State taken = InstanceLock::state_of(lock_file);
    if (taken != State::held) return taken;
    held.keep(std::move(*now), std::move(file));
    return State::held;
}

}  // namespace velmora::platform::instance_lock_detail
