#include "platform/posix/file_sync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velmora::platform {

int sync_file(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int sync_folder(const std::filesystem::path& folder)
{
    const auto& name = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = sync_file(fd);
    ::close(fd);
    return result;
}

}  // namespace velmora::platform
