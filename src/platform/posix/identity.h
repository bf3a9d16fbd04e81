#pragma once

// A file's identity from what statx(2) tells of it.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "platform/file_time.h"
#include "platform/safe_files.h"

namespace velmora::platform::posix {

// The identity of what `name` names in the folder `folder` (statx's `flags`: AT_EMPTY_PATH for
// `folder` itself, AT_SYMLINK_NOFOLLOW for a link's own), with its version when `versioned`.
// Nothing, with errno set, when the system cannot tell. The birth time is what keeps a folder
// made again from passing for an older one: ext4 gives a freed number to the next entry made.
inline std::optional<FileIdentity> identity_at(int folder, const char* name, int flags, bool versioned)
{
    struct statx st {};
    if (::statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return std::nullopt;
    FileIdentity identity;
    identity.volume = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
    identity.number = st.stx_ino;
    if ((st.stx_mask & STATX_BTIME) != 0) identity.born = saturated_nanoseconds(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
    if (versioned) {
        identity.version = FileIdentity::Version{st.stx_size,
                                                 saturated_nanoseconds(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec)};
    }
    return identity;
}

// The identity, with its version, of the file open as `fd`.
inline std::optional<FileIdentity> identity_of(int fd) { return identity_at(fd, "", AT_EMPTY_PATH, true); }

}  // namespace velmora::platform::posix
