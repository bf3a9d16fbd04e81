#pragma once

// For tests: the flock of a data folder's lock file, where the file system under test behaves
// otherwise than the local one (an NFS client refuses an exclusive flock on a descriptor open
// for reading only). POSIX only.

#include <functional>

namespace velmora::platform::posix {

// In place of ::flock(fd, operation) on the lock file; empty (the default) in the application.
void set_lock_file_call(std::function<int(int fd, int operation)> call);

}  // namespace velmora::platform::posix
