#include "platform/instance_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace velmora::platform {

namespace {

int open_folder(const std::filesystem::path& folder)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The data folder itself; when it is not there (start-up goes on without it when it cannot be
// made), the nearest folder above it that is, so two such copies still exclude each other.
int open_lock_folder(const std::filesystem::path& folder)
{
    int fd = open_folder(folder);
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
    std::error_code ec;
    std::filesystem::path current = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec) return -1;
    for (;;) {
        fd = open_folder(current);
        if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
        std::filesystem::path parent = current.parent_path();
        if (parent.empty() || parent == current) return -1;
        current = std::move(parent);
    }
}

}  // namespace

InstanceLock InstanceLock::acquire(const std::filesystem::path& folder)
{
    InstanceLock lock;
    // The lock lies on the folder itself, not on a name: every path, link, bind mount or
    // namespace that reaches the folder meets the same lock, nothing placed inside the folder
    // can hold or fake it, and the system lets it go with the last descriptor, also after a
    // kill. Close-on-exec: a browser or file manager started later must not inherit it and
    // keep the folder locked after this process has ended.
    const int fd = open_lock_folder(folder);
    if (fd < 0) {
        lock.error_ = os_error_text(errno);
        return lock;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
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

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmora::platform
