#pragma once

// One running copy per data folder: an advisory lock on a file in that folder, held for as
// long as the lock object lives and released by the system when the process ends.

#include <filesystem>
#include <string>

namespace velmora::platform {

class InstanceLock {
public:
    enum class State {
        held,         // this process holds the folder
        busy,         // another process holds it
        unavailable,  // the lock file cannot be opened or locked here (no folder, no locking)
    };

    // Opens (creating it when missing) and locks `file` without waiting. The file is never
    // removed: removing a lock file would let a third copy lock a different file.
    static InstanceLock acquire(const std::filesystem::path& file);

    InstanceLock() = default;
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    State state() const { return state_; }
    // The system's error text when the state is `unavailable`.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    State state_ = State::unavailable;
    std::string error_;
};

}  // namespace velmora::platform
