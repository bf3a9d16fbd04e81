#pragma once

// A file's identity from what stat(2) tells of it.

#include <sys/stat.h>

#include "platform/file_time.h"
#include "platform/safe_files.h"

namespace velmora::platform::posix {

inline FileIdentity identity_of(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), saturated_nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
}

}  // namespace velmora::platform::posix
