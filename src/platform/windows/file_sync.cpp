#include "platform/file_sync.h"

#include <io.h>

#include <cerrno>

#include "platform/windows/wide.h"

namespace velmora::platform {

int sync_file(int fd)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    return ::FlushFileBuffers(handle) ? 0 : EIO;
}

// A folder cannot be opened to flush it on Windows; the replacing move is written through
// instead, so there is nothing left to do here.
int sync_folder(const std::filesystem::path&) { return 0; }

}  // namespace velmora::platform
