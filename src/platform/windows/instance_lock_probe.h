#pragma once

// For tests: what the system says of a data folder's lock file, where the file system under
// test behaves otherwise than the one meant (wine keeps a deleted name openable, and never
// says a deletion is pending). Windows only.

#include <windows.h>

#include <functional>
#include <string>

namespace velmora::platform::windows {

struct LockFileProbe {
    // Made before each opening of a lock file's name, with its path and the access asked: an
    // error it gives is that opening's; 0 lets the opening go on.
    std::function<DWORD(const std::wstring& path, DWORD access)> open;
    // In place of asking whether the deletion of the lock file held is pending.
    std::function<bool()> deletion_pending;
};

// Empty (the default) in the application.
void set_lock_file_probe(LockFileProbe probe);

}  // namespace velmora::platform::windows
