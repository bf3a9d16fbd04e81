#pragma once

// The one read loop of every whole-file read, and the bounded read around it, on both systems.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "platform/safe_files.h"

namespace velmora::platform::detail {

// Memory for the bytes read, grown to `size` keeping the first `used` bytes.
inline void grow(std::string& bytes, std::size_t /*used*/, std::size_t size) { bytes.resize(size); }

inline void grow(FileBuffer& buffer, std::size_t used, std::size_t size)
{
    FileBuffer grown(size);
    std::copy(buffer.data(), buffer.data() + used, grown.data());
    buffer = std::move(grown);
}

// Reads until the system says the file ended (a read that gives nothing): a read that gives
// fewer bytes than asked is not the end on every file system (FUSE and network mounts give
// short reads in the middle of a file). The caller sizes `buffer` from the file's size plus one
// byte, so that a file as large as it was looked at is read by one read and its end told by a
// second; a file that grows meanwhile is read on. Stops once `cap` bytes are in, without
// asking further. `read(into, room, got)` is the system's read, retried by itself where the
// system interrupts it; its error ends the loop. Gives the number of bytes read in `used`.
template <class Buffer, class Read>
std::error_code read_to_end(Buffer& buffer, std::uintmax_t cap, std::size_t& used, const Read& read)
{
    used = 0;
    for (;;) {
        if (used == buffer.size()) {
            if (used >= cap) return {};
            grow(buffer, used, static_cast<std::size_t>(std::min<std::uintmax_t>(cap, used * std::uintmax_t{2} + 4096)));
        }
        std::size_t got = 0;
        if (const std::error_code error = read(buffer.data() + used, buffer.size() - used, got)) return error;
        if (got == 0) return {};
        used += got;
    }
}

// The read of read_regular_file once the file is open and its size known: `too_large` past
// `max_bytes` (also when it grows past it while it is read, taking no more than one byte past
// the limit), else `ok` with the bytes, or the read's error. Gives the number of bytes read.
template <class Read>
std::size_t read_bounded(BoundedRead& result, std::uintmax_t size, std::uintmax_t max_bytes, const Read& read)
{
    if (size > max_bytes) {
        result.status = ReadStatus::too_large;
        return 0;
    }
    const std::uintmax_t cap = max_bytes + 1;
    std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(cap, size + 1)), '\0');
    std::size_t used = 0;
    if ((result.error = read_to_end(bytes, cap, used, read))) return used;
    if (used > max_bytes) {
        result.status = ReadStatus::too_large;
        return used;
    }
    bytes.resize(used);
    result.status = ReadStatus::ok;
    result.bytes = std::move(bytes);
    return used;
}

}  // namespace velmora::platform::detail
