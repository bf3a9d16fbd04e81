/*
 * Flushes files and folders to the disk and hints early write-back on Linux; results are 0 or an
 * errno value.
 */
#include "platform/posix/file_sync.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velmora::platform {

int sync_file(int fd)
{
    // Retried while a signal interrupts it.
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

void start_write_back(int fd, std::size_t offset, std::size_t length)
{
#if defined(__linux__)
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)length;
#endif
}

int sync_folder(const std::filesystem::path& folder)
{
    // An empty path, the parent of a bare name, means the current folder.
    const auto& name = folder.empty() ? std::filesystem::path(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = sync_file(fd);
    ::close(fd);
    return result;
}

}  // namespace velmora::platform
