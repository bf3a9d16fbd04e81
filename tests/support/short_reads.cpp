// Loaded with LD_PRELOAD into a test program: each read(2) of the process, and of the programs
// it starts, gives at most 4 KiB, as reads on FUSE and network mounts may come back short in
// the middle of a file. Code that takes a short read for the end of a file is seen to do so.

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

extern "C" ssize_t read(int fd, void* buffer, std::size_t count)
{
    return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, std::min<std::size_t>(count, 4096)));
}
