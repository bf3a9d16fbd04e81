#pragma once

// One running copy per data folder: a lock keyed by the folder itself, however it is reached,
// so that nothing placed inside the folder (a file, a folder, a link) can keep it from being
// taken. Held for as long as the lock object lives; the system releases it when the process
// ends, however it ends.

#include <filesystem>
#include <string>
#include <utility>

namespace velmora::platform {

class InstanceLock {
public:
    enum class State {
        held,         // this process holds the folder
        busy,         // another process holds it
        unavailable,  // the lock cannot be taken here; see error()
    };

    // Takes the lock of the data folder `folder` without waiting. POSIX: flock on a descriptor
    // of the folder; a folder that is not there is locked through the nearest folder above it
    // that is.
    static InstanceLock acquire(const std::filesystem::path& folder);

    InstanceLock() = default;
    InstanceLock(InstanceLock&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)),
          state_(std::exchange(other.state_, State::unavailable)),
          error_(std::move(other.error_))
    {
    }
    InstanceLock& operator=(InstanceLock&& other) noexcept
    {
        if (this != &other) {
            InstanceLock old(std::move(*this));  // let go the system's way, by its destructor
            fd_ = std::exchange(other.fd_, -1);
            state_ = std::exchange(other.state_, State::unavailable);
            error_ = std::move(other.error_);
        }
        return *this;
    }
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
