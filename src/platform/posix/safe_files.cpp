#include "platform/safe_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_time.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/identity.h"
#include "platform/read_to_end.h"

namespace velmora::platform {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Opens `path` for reading as it is, without a look first, and keeps it only when it is a
// plain file: O_NONBLOCK keeps a FIFO from waiting for a writer, fstat refuses whatever is
// not a plain file. Without `follow_links` a link is refused too. Gives -1 when refused,
// with `status` (not a plain file) or `error` (the system's) saying why.
int open_plain_file(int folder, const std::filesystem::path& path, bool follow_links, struct stat& info,
                    ReadStatus& status, std::error_code& error)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
    // Reading leaves the access time alone where the system lets it (the file is the user's
    // own): its update is a write to the disk for each file read. Another user's file is
    // opened the plain way.
    int fd = ::openat(folder, path.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::openat(folder, path.c_str(), flags);
    if (fd < 0) {
        // ELOOP: a link; ENXIO: a socket, which cannot be opened at all.
        if (!follow_links && (errno == ELOOP || errno == ENXIO)) {
            status = ReadStatus::not_regular;
        } else {
            error = last_error();
        }
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        error = last_error();
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        status = ReadStatus::not_regular;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Below this a buffer comes from the heap.
constexpr std::size_t large_page = std::size_t{2} << 20;

}  // namespace

FileBuffer::FileBuffer(std::size_t size) : size_(size)
{
    if (size >= large_page) {
        const std::size_t length = (size + large_page - 1) / large_page * large_page;
        // One large page more than needed, so that the buffer can start on a large page's
        // boundary: only whole large pages are given to it, and let go again.
        void* p = ::mmap(nullptr, length + large_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            const auto address = reinterpret_cast<std::uintptr_t>(p);
            const std::uintptr_t aligned = (address + large_page - 1) & ~(std::uintptr_t{large_page} - 1);
            if (aligned > address) ::munmap(p, aligned - address);
            if (const std::size_t tail = large_page - (aligned - address); tail > 0) {
                ::munmap(reinterpret_cast<void*>(aligned + length), tail);
            }
            p = reinterpret_cast<void*>(aligned);
            ::madvise(p, length, MADV_HUGEPAGE);  // advice only: small pages work too
            data_ = static_cast<char*>(p);
            size_ = length;
            mapped_ = true;
            return;
        }
    }
    data_ = new char[size];
}

void FileBuffer::release_before(std::size_t offset)
{
    if (!mapped_) return;
    const std::size_t end = std::min(offset, size_) / large_page * large_page;
    if (end <= released_) return;
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

FileBuffer::~FileBuffer()
{
    if (mapped_) {
        ::munmap(data_, size_);
    } else {
        delete[] data_;
    }
}

namespace {

// The system's read for detail::read_to_end.
auto reader(int fd)
{
    return [fd](char* into, std::size_t room, std::size_t& got) -> std::error_code {
        for (;;) {
            const ssize_t n = ::read(fd, into, room);
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return {};
            }
            if (errno != EINTR) return last_error();
        }
    };
}

}  // namespace

namespace {

BoundedRead read_regular_file_at(int folder, const std::filesystem::path& path, std::uintmax_t max_bytes)
{
    BoundedRead result;
    // A link is refused, not followed.
    struct stat info {};
    Descriptor fd(open_plain_file(folder, path, false, info, result.status, result.error));
    if (fd.get() < 0) return result;
    const std::size_t used =
        detail::read_bounded(result, static_cast<std::uintmax_t>(info.st_size), max_bytes, reader(fd.get()));
    if (result.status != ReadStatus::ok) return result;
    // Looked at again after the read only when a writer added to it meanwhile; otherwise the
    // look before the read stands, and a caller that needs a later time asks for it.
    if (used != static_cast<std::size_t>(info.st_size) && ::fstat(fd.get(), &info) != 0) info.st_mtim = {};
    result.modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::nanoseconds(saturated_nanoseconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec))));
    return result;
}

}  // namespace

BoundedRead read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes)
{
    return read_regular_file_at(AT_FDCWD, path, max_bytes);
}

BoundedRead read_regular_file(const OpenFolder& folder, const std::filesystem::path& name, std::uintmax_t max_bytes)
{
    return read_regular_file_at(folder.descriptor(), name, max_bytes);
}

WholeFile read_whole_regular_file(const std::filesystem::path& path)
{
    WholeFile result;
    struct stat info {};
    Descriptor fd(open_plain_file(AT_FDCWD, path, true, info, result.status, result.error));
    if (fd.get() < 0) return result;
    // Looked at before the read: a change made while it reads gives the file another version.
    const std::optional<FileIdentity> identity = posix::identity_of(fd.get());
    if (!identity) {
        result.error = last_error();
        return result;
    }
    FileBuffer data(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    constexpr std::uintmax_t no_cap = std::numeric_limits<std::uintmax_t>::max();
    if ((result.error = detail::read_to_end(data, no_cap, used, reader(fd.get())))) return result;
    result.status = ReadStatus::ok;
    result.buffer = std::move(data);
    result.size = used;
    result.identity = *identity;
    return result;
}

// Locks here are advisory: no other program's open keeps a file from being read.
bool held_by_another_program(const std::error_code&) { return false; }

bool held_for_writing(const std::filesystem::path&) { return false; }

namespace {

std::error_code rename_no_replace_at(int from_folder, const std::filesystem::path& from, int to_folder,
                                     const std::filesystem::path& to)
{
    if (::renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return last_error();

    // The file system cannot rename without replacing: a hard link never replaces either.
    if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) == 0) {
        if (::unlinkat(from_folder, from.c_str(), 0) == 0) return {};
        const std::error_code error = last_error();
        ::unlinkat(to_folder, to.c_str(), 0);
        return error;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return last_error();

    // Folders cannot be linked: test, then rename.
    struct stat info {};
    if (::fstatat(to_folder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return std::make_error_code(std::errc::file_exists);
    }
    if (::renameat(from_folder, from.c_str(), to_folder, to.c_str()) != 0) return last_error();
    return {};
}

}  // namespace

bool held_for_writing(const OpenFolder&, const std::filesystem::path&) { return false; }

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return rename_no_replace_at(AT_FDCWD, from, AT_FDCWD, to);
}

std::error_code rename_no_replace(const OpenFolder& from_folder, const std::filesystem::path& from,
                                  const OpenFolder& to_folder, const std::filesystem::path& to)
{
    return rename_no_replace_at(from_folder.descriptor(), from, to_folder.descriptor(), to);
}

}  // namespace velmora::platform
