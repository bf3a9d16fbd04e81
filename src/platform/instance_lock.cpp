/*
 * Takes an exclusive flock on the given file without waiting, and keeps the descriptor open for
 * the object's life, since closing it lets the lock go. A lock held elsewhere gives `busy`; any
 * other failure to open or lock records the system's error text.
 */
#include "platform/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "platform/os_error.h"

namespace velmora::platform {

InstanceLock InstanceLock::acquire(const std::filesystem::path& file)
{
    InstanceLock lock;
    // Close-on-exec: a browser or file manager started later must not inherit the lock and
    // keep the folder locked after this process has ended.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        lock.error_ = os_error_text(errno);
        return lock;
    }
    int result;
    // A signal arriving during flock says nothing about other holders, so the call is simply
    // repeated.
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        // With LOCK_NB, EWOULDBLOCK means another open file holds the lock: busy, with no error
        // text.
        if (error == EWOULDBLOCK) {
            lock.state_ = State::busy;
        } else {
            lock.error_ = os_error_text(error);
        }
        return lock;
    }
    lock.fd_ = fd;
    lock.state_ = State::held;
    return lock;
}

// The source is left at -1 so that its destructor cannot close the descriptor now owned here.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, State::unavailable)),
      error_(std::move(other.error_))
{
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    if (this != &other) {
        // Closing the old descriptor drops its lock before this object takes over the other's.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        state_ = std::exchange(other.state_, State::unavailable);
        error_ = std::move(other.error_);
    }
    return *this;
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmora::platform
