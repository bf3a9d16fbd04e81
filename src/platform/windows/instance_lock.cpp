#include "platform/instance_lock.h"

#include <fcntl.h>
#include <io.h>

#include <utility>

#include "platform/os_error.h"
#include "platform/windows/wide.h"

// The lock is a file in the data folder, opened with no sharing at all: while one process holds
// it open, every other open fails with a sharing violation. A named mutex was not chosen: its
// name would have to be made from the folder's path, and one folder reached by two paths
// (another letter, a share, other case) would get two names. The file is the same file
// however it is reached, and the system closes it when the process ends, however it ends.
// The handle is kept as a C runtime descriptor, which is what the lock object holds.

namespace velmora::platform {

InstanceLock InstanceLock::acquire(const std::filesystem::path& folder)
{
    InstanceLock lock;
    const std::filesystem::path file = folder / L"velmora-eu.lock";
    // Not inheritable: a browser or file explorer started later must not keep the folder locked.
    windows::Handle handle(::CreateFileW(windows::system_path(file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
            lock.state_ = State::busy;
        } else {
            lock.error_ = os_error_text(windows::windows_error(error));
        }
        return lock;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        lock.error_ = os_error_text(std::error_code(errno, std::generic_category()));
        return lock;
    }
    handle.release();
    lock.fd_ = fd;
    lock.state_ = State::held;
    return lock;
}

InstanceLock::~InstanceLock()
{
    if (fd_ >= 0) ::_close(fd_);
}

}  // namespace velmora::platform
