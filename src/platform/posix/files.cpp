#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/file_time.h"
#include "platform/folder_step.h"
#include "platform/helper_thread.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/file_sync.h"
#include "platform/posix/identity.h"
#include "platform/os_error.h"
#include "platform/write_step.h"

namespace velmora::platform {

namespace {

std::error_code errno_error(int value) { return {value, std::generic_category()}; }
std::error_code last_error() { return errno_error(errno); }

bool is_folder(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// How much is written before the disk is asked to start on it.
constexpr std::size_t write_back_stretch = std::size_t{1} << 20;

// A file system frees a large file's blocks inside the rename that drops its last name: a save
// of a register of many megabytes waited milliseconds for the old one to go. A reference held
// over the rename (O_PATH: nothing of the file is opened) moves that work to its close, made
// on a thread of its own. Small files are let go at once.
constexpr off_t freed_apart_from = off_t{1} << 20;

class ReplacedFile {
public:
    explicit ReplacedFile(const std::filesystem::path& target)
        : fd_(::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC))
    {
        struct stat st {};
        if (fd_ && (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < freed_apart_from)) {
            fd_.close();
        }
    }
    ~ReplacedFile()
    {
        if (!fd_) return;
        // One at a time: the last one went long ago, as saves are far apart.
        static std::mutex mutex;
        static int closing = -1;
        static auto close_it = [] { ::close(closing); };
        static std::optional<HelperThread> closer;  // joined at exit, before the rest goes
        const std::lock_guard lock(mutex);
        closer.reset();
        closing = fd_.release();
        if (std::optional<HelperThread> started = start_helper_thread(close_it)) {
            closer.emplace(std::move(*started));
        } else {
            ::close(closing);
        }
    }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

private:
    Descriptor fd_;
};

// A folder a group shares on purpose: setgid (what is made in it is the group's) and writable
// by the group.
bool shared_by_its_group(const struct stat& folder)
{
    return S_ISDIR(folder.st_mode) && (folder.st_mode & (S_ISGID | S_IWGRP)) == (S_ISGID | S_IWGRP);
}

bool in_the_users_groups(gid_t group)
{
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int listed = ::getgroups(count, groups.data());
    return listed > 0 && std::find(groups.begin(), groups.begin() + listed, group) != groups.begin() + listed;
}

// Whether the folder `st`, inside `parent`, is the user's as the inbox's folders must be: the
// user's own, or made in a folder that the user's group shares on purpose and shared with that
// group the same way, where every member's copy makes its folders. A folder of a group the user
// is not in, or one that the group cannot write, is another user's.
bool folder_of_the_user(const struct stat& st, const struct stat& parent)
{
    if (st.st_uid == ::geteuid()) return true;
    return shared_by_its_group(st) && shared_by_its_group(parent) && st.st_gid == parent.st_gid &&
           in_the_users_groups(st.st_gid);
}

// The folder holding `path`: relative to the folder a step names it in.
std::filesystem::path folder_holding(const std::filesystem::path& path)
{
    std::filesystem::path above = path.has_relative_path() ? path.parent_path() : path;
    return above.empty() ? std::filesystem::path(".") : above;
}

// The folder holding `path`, as the system reaches it.
bool parent_status(const std::filesystem::path& path, struct stat& parent)
{
    return ::stat(folder_holding(path).c_str(), &parent) == 0;
}

// What this copy made at `name` in the folder `at` (a descriptor, or AT_FDCWD for a path), open
// as `made`, or opened here as a folder when that is -1: in a folder that a group shares on
// purpose, the access of the folder's writers whatever the umask (the group reads and writes
// it, and goes through a folder), so that every member's copy can use it; never more than the
// folder gives (others write it only where they write the folder).
void give_the_group_access(int at, const std::filesystem::path& name, int made)
{
    struct stat parent {};
    if (::fstatat(at, folder_holding(name).c_str(), &parent, 0) != 0 || !shared_by_its_group(parent)) return;
    Descriptor opened;
    if (made < 0) {
        opened = Descriptor(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!opened) return;
        made = opened.get();
    }
    struct stat st {};
    if (::fstat(made, &st) != 0 || st.st_uid != ::geteuid() || st.st_gid != parent.st_gid) return;
    mode_t mode = st.st_mode & 07777;
    mode |= S_ISDIR(st.st_mode) ? S_IRWXG : (S_IRGRP | S_IWGRP);
    if ((parent.st_mode & S_IWOTH) == 0) mode &= ~static_cast<mode_t>(S_IWOTH);
    if (mode != (st.st_mode & 07777)) (void)::fchmod(made, mode);
}

}  // namespace

detail::FolderMade detail::make_one_folder(const std::filesystem::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) == 0) {
        give_the_group_access(AT_FDCWD, folder, -1);
        return {FolderStep::made, {}};
    }
    const int error = errno;
    if (error == ENOENT) return {FolderStep::parent_missing, errno_error(error)};
    if (is_folder(folder)) return {FolderStep::made, {}};
    return {FolderStep::failed, errno_error(error)};
}

namespace {

// `parent`: the folder holding it, where it could be read.
FileStatus status_of(const struct stat& st, const std::optional<struct stat>& parent)
{
    FileStatus status;
    status.owned_by_another_user =
        S_ISDIR(st.st_mode) && parent ? !folder_of_the_user(st, *parent) : st.st_uid != ::geteuid();
    if (S_ISREG(st.st_mode)) {
        status.kind = FileKind::regular;
        status.size = static_cast<std::uintmax_t>(st.st_size);
    } else if (S_ISDIR(st.st_mode)) {
        status.kind = FileKind::folder;
    } else if (S_ISLNK(st.st_mode)) {
        status.kind = FileKind::link;
    } else {
        status.kind = FileKind::other;
    }
    return status;
}

}  // namespace

FileStatus file_status(const std::filesystem::path& path, bool follow_links)
{
    struct stat st {};
    const int result = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0) {
        FileStatus status;
        if (errno != ENOENT && errno != ENOTDIR) status.error = last_error();
        return status;
    }
    std::optional<struct stat> parent;
    if (S_ISDIR(st.st_mode) && st.st_uid != ::geteuid() && parent_status(path, parent.emplace()) == false) parent.reset();
    return status_of(st, parent);
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path, std::error_code& error)
{
    error.clear();
    std::optional<FileIdentity> identity = posix::identity_at(AT_FDCWD, path.c_str(), 0, true);
    if (!identity && errno != ENOENT && errno != ENOTDIR) error = last_error();
    return identity;
}

namespace {

// The content `produce` hands over, written whole to `temporary` (made anew and exclusively; a
// file there before is removed first unless `fresh`, and a link there is never followed) and
// flushed unless `flush` is `none`. `kept`, when given, is then a reference to the file that
// outlives its close, for its identity after it has moved.
std::optional<WriteFailure> write_temporary(const std::filesystem::path& temporary,
                                            const std::function<std::error_code(const WritePiece& write)>& produce,
                                            WriteFlush flush, bool fresh, Descriptor* kept)
{
    if (!fresh && ::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        return WriteFailure{WriteStep::create, last_error()};
    }
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) return WriteFailure{WriteStep::create, last_error()};
    give_the_group_access(AT_FDCWD, temporary, fd.get());

    // The disk starts on each stretch as soon as it is written, while the next is being made:
    // the flush at the end then waits for the last stretch only, not for the whole file.
    std::size_t written_total = 0;
    std::size_t write_back_from = 0;
    const WritePiece write = [&](std::string_view bytes) -> std::error_code {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const std::size_t chunk = std::min<std::size_t>(bytes.size() - written, std::size_t{1} << 30);
            const ssize_t n = ::write(fd.get(), bytes.data() + written, chunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                return last_error();
            }
            // The system took nothing and gave no reason: the disk is as good as full.
            if (n == 0) return errno_error(ENOSPC);
            written += static_cast<std::size_t>(n);
        }
        written_total += written;
        if (written_total - write_back_from >= write_back_stretch) {
            start_write_back(fd.get(), write_back_from, written_total - write_back_from);
            write_back_from = written_total;
        }
        return {};
    };
    if (const std::error_code error = produce(write)) return WriteFailure{WriteStep::write, error};
    if (flush != WriteFlush::none) {
        if (const std::error_code error =
                detail::write_step(WriteStep::flush, [&] { return errno_error(sync_file(fd.get())); })) {
            return WriteFailure{WriteStep::flush, error};
        }
    }
    if (kept != nullptr) *kept = Descriptor(::open(temporary.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (fd.close() != 0) return WriteFailure{WriteStep::write, last_error()};
    return std::nullopt;
}

// The folder holding `path`, flushed as the last step of a write.
std::optional<WriteFailure> flush_folder_of(const std::filesystem::path& path, WriteFlush flush)
{
    if (flush != WriteFlush::file_and_folder) return std::nullopt;
    if (const std::error_code error =
            detail::write_step(WriteStep::flush_folder, [&] { return flush_folder(path.parent_path()); })) {
        return WriteFailure{WriteStep::flush_folder, error};
    }
    return std::nullopt;
}

}  // namespace

std::optional<WriteFailure> write_replacing(const std::filesystem::path& target,
                                            const std::filesystem::path& temporary,
                                            const std::function<std::error_code(const WritePiece& write)>& produce,
                                            WriteFlush flush, ReadOnlyTarget /*a file's mode never stops a rename*/)
{
    if (auto failed = write_temporary(temporary, produce, flush, false, nullptr)) return failed;
    const ReplacedFile replaced(target);
    if (const std::error_code error = detail::write_step(WriteStep::replace, [&] {
            return ::rename(temporary.c_str(), target.c_str()) != 0 ? last_error() : std::error_code();
        })) {
        return WriteFailure{WriteStep::replace, error};
    }
    // The rename itself lives in the folder.
    return flush_folder_of(target, flush);
}

namespace {

// Whether the system refused an exchange of names as such: the file system cannot make it.
bool exchange_refused(int error) { return error == EINVAL || error == ENOTSUP || error == ENOSYS; }

}  // namespace

CheckedWrite write_replacing(const std::filesystem::path& target, const std::filesystem::path& temporary,
                             const std::filesystem::path& /*aside: the exchange leaves it at `temporary`*/,
                             const std::function<std::error_code(const WritePiece& write)>& produce,
                             const ExpectedTarget& expected, WriteFlush flush)
{
    CheckedWrite result;
    Descriptor kept;
    if (auto failed = write_temporary(temporary, produce, flush, true, &kept)) {
        if (failed->step != WriteStep::create) (void)::unlink(temporary.c_str());
        result.failure = failed;
        return result;
    }
    const auto fail = [&](WriteStep step, std::error_code error) {
        (void)::unlink(temporary.c_str());
        result.failure = WriteFailure{step, error};
        return result;
    };
    // The new file by the reference kept to it (by its new name should there be none).
    const auto written = [&] {
        return kept ? posix::identity_at(kept.get(), "", AT_EMPTY_PATH, true)
                    : posix::identity_at(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, true);
    };
    // Another file where none was expected, or the expected one gone: left as it is.
    const auto not_expected = [&] {
        (void)::unlink(temporary.c_str());
        return result;
    };

    // Let go only after the folder's flush, as in write_replacing: its blocks are freed apart.
    std::optional<ReplacedFile> replaced;
    if (expected.nothing) {
        std::error_code error = detail::write_step(WriteStep::replace, [&] { return rename_no_replace(temporary, target); });
        if (error == std::errc::file_exists) return not_expected();
        if (error) return fail(WriteStep::replace, error);
        result.found_expected = true;
    } else {
        replaced.emplace(target);
        int exchange_error = 0;
        std::error_code error = detail::write_step(WriteStep::replace, [&] {
            if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) return std::error_code();
            exchange_error = errno;
            return last_error();
        });
        if (!error) {
            // What stood at the target now lies at the temporary file's name.
            const std::optional<FileIdentity> was = posix::identity_at(AT_FDCWD, temporary.c_str(), AT_SYMLINK_NOFOLLOW, true);
            result.found_expected = was && was->same_version(expected.file);
            if (result.found_expected) {
                (void)::unlink(temporary.c_str());
            } else {
                result.displaced = temporary;
            }
        } else if (exchange_error == ENOENT) {
            // Nothing at the target: not the one expected.
            return not_expected();
        } else if (exchange_refused(exchange_error)) {
            // No exchange on this file system: looked at, then replaced.
            const std::optional<FileIdentity> now = posix::identity_at(AT_FDCWD, target.c_str(), 0, true);
            if (!now && errno != ENOENT && errno != ENOTDIR) return fail(WriteStep::replace, last_error());
            if (!now || !now->same_version(expected.file)) return not_expected();
            if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(WriteStep::replace, last_error());
            result.found_expected = true;
        } else {
            return fail(WriteStep::replace, error);
        }
    }
    result.written = written();
    if (auto failed = flush_folder_of(target, flush)) result.failure = failed;
    return result;
}

namespace {

// The outcome of flushing a folder: a file system that cannot flush folders at all says so with
// EINVAL (or ENOTSUP), and the files' own data is on the disk already.
std::error_code folder_flush_error(int error)
{
    return error != 0 && error != EINVAL && error != ENOTSUP ? errno_error(error) : std::error_code();
}

}  // namespace

std::error_code flush_folder(const OpenFolder& folder) { return folder_flush_error(sync_file(folder.descriptor())); }

std::error_code flush_folder(const std::filesystem::path& folder) { return folder_flush_error(sync_folder(folder)); }

namespace {

// Reads the entries of an open folder, then closes it.
std::error_code read_entries(DIR* dir, const std::filesystem::path& folder, std::vector<FolderEntry>& entries)
{
    const PathsIn in_folder(folder);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::filesystem::path usable(name);
        entries.push_back({in_folder(usable), lossy_utf8(name), true, std::move(usable)});
    }
    const int error = errno;
    ::closedir(dir);
    return error != 0 ? errno_error(error) : std::error_code();
}

// The folder at `folder` opened without following a link as its last step, when it is a
// folder of this user's own; -1 with `error` set otherwise.
int open_own_folder_at(int parent, const std::filesystem::path& folder, std::error_code& error)
{
    const int fd = ::openat(parent, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        struct stat st {};
        if (code == ELOOP ||
            (code == ENOTDIR && ::fstatat(parent, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))) {
            error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        } else {
            error = errno_error(code);
        }
        return -1;
    }
    struct stat st {};
    struct stat above {};
    if (::fstat(fd, &st) != 0) {
        error = last_error();
    } else if (st.st_uid != ::geteuid() &&
               !(::fstatat(parent, folder_holding(folder).c_str(), &above, 0) == 0 && folder_of_the_user(st, above))) {
        // In a folder others can write to, another user's folder may hold anything.
        error = std::make_error_code(std::errc::permission_denied);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

std::error_code make_private_folder(const std::filesystem::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
    std::error_code error;
    const Descriptor fd(open_own_folder_at(AT_FDCWD, folder, error));
    if (fd.get() < 0) return error;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return last_error();
    if ((st.st_mode & 077) != 0) return std::make_error_code(std::errc::operation_not_permitted);
    return {};
}

std::error_code list_folder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return last_error();
    return read_entries(dir, folder, entries);
}

std::error_code list_own_folder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries)
{
    std::error_code error;
    const int fd = open_own_folder_at(AT_FDCWD, folder, error);
    if (fd < 0) return error;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        error = last_error();
        ::close(fd);
        return error;
    }
    return read_entries(dir, folder, entries);
}

namespace {

std::error_code remove_own_files_in(int folder, const std::vector<std::filesystem::path>& names)
{
    std::error_code error;
    for (const std::filesystem::path& name : names) {
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT && !error) error = last_error();
    }
    return error;
}

}  // namespace

std::error_code remove_own_files(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names)
{
    std::error_code error;
    Descriptor fd(open_own_folder_at(AT_FDCWD, folder, error));
    if (fd.get() < 0) return error;
    return remove_own_files_in(fd.get(), names);
}

std::error_code remove_own_files(const OpenFolder& folder, const std::vector<std::filesystem::path>& names)
{
    return remove_own_files_in(folder.descriptor(), names);
}

OpenFolder::~OpenFolder()
{
    if (fd_ >= 0) ::close(fd_);
}

std::error_code open_own_folder(const std::filesystem::path& folder, OpenFolder& opened)
{
    std::error_code error;
    const int fd = open_own_folder_at(AT_FDCWD, folder, error);
    if (fd < 0) return error;
    opened = OpenFolder(folder, fd);
    return {};
}

std::error_code open_own_folder(const OpenFolder& parent, const std::filesystem::path& name, OpenFolder& opened)
{
    std::error_code error;
    const int fd = open_own_folder_at(parent.descriptor(), name, error);
    if (fd < 0) return error;
    opened = OpenFolder(parent.path() / name, fd);
    return {};
}

std::error_code list_folder(const OpenFolder& folder, std::vector<FolderEntry>& entries)
{
    // A descriptor of its own for the listing, which closes it: the folder's stays open.
    const int fd = ::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_error();
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const std::error_code error = last_error();
        ::close(fd);
        return error;
    }
    return read_entries(dir, folder.path(), entries);
}

FileStatus file_status(const OpenFolder& folder, const std::filesystem::path& name)
{
    struct stat st {};
    if (::fstatat(folder.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        FileStatus status;
        if (errno != ENOENT && errno != ENOTDIR) status.error = last_error();
        return status;
    }
    std::optional<struct stat> parent;
    if (S_ISDIR(st.st_mode) && st.st_uid != ::geteuid() && ::fstat(folder.descriptor(), &parent.emplace()) != 0) {
        parent.reset();
    }
    return status_of(st, parent);
}

std::error_code make_folder(const OpenFolder& folder, const std::filesystem::path& name)
{
    if (::mkdirat(folder.descriptor(), name.c_str(), 0700) != 0) return last_error();
    give_the_group_access(folder.descriptor(), name, -1);
    return {};
}

std::error_code remove_folder(const OpenFolder& folder, const std::filesystem::path& name)
{
    if (::unlinkat(folder.descriptor(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return last_error();
    return {};
}

namespace {

std::optional<FileIdentity> identify_at(int folder, const char* name, int flags, std::error_code& error)
{
    error.clear();
    std::optional<FileIdentity> identity = posix::identity_at(folder, name, flags, false);
    if (!identity) error = last_error();
    return identity;
}

}  // namespace

std::optional<FileIdentity> identify(const OpenFolder& folder, std::error_code& error)
{
    return identify_at(folder.descriptor(), "", AT_EMPTY_PATH, error);
}

std::optional<FileIdentity> identify(const OpenFolder& parent, const std::filesystem::path& name, std::error_code& error)
{
    return identify_at(parent.descriptor(), name.c_str(), AT_SYMLINK_NOFOLLOW, error);
}

std::optional<FileIdentity> identify(const std::filesystem::path& path, std::error_code& error)
{
    return identify_at(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, error);
}

std::error_code keep_entries_to_their_owners(const OpenFolder& folder)
{
    struct stat st {};
    if (::fstat(folder.descriptor(), &st) != 0) return last_error();
    const mode_t mode = st.st_mode & 07777;
    const bool others_write = (mode & S_IWOTH) != 0 || ((mode & S_IWGRP) != 0 && (mode & S_ISGID) == 0);
    if (!others_write || (mode & S_ISVTX) != 0) return {};
    if (::fchmod(folder.descriptor(), mode | S_ISVTX) != 0) return last_error();
    return {};
}

std::optional<std::int64_t> modified_nanoseconds(const OpenFolder& folder, const std::filesystem::path& name)
{
    struct stat st {};
    if (::fstatat(folder.descriptor(), name.c_str(), &st, 0) != 0) return std::nullopt;
    return saturated_nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

std::optional<std::int64_t> modified_nanoseconds(const OpenFolder& folder)
{
    struct stat st {};
    if (::fstat(folder.descriptor(), &st) != 0) return std::nullopt;
    return saturated_nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

std::optional<WriteFailure> write_replacing(const OpenFolder& folder, const std::filesystem::path& target,
                                            const std::filesystem::path& temporary, std::string_view bytes,
                                            WriteFlush flush)
{
    const int at = folder.descriptor();
    if (::unlinkat(at, temporary.c_str(), 0) != 0 && errno != ENOENT) return WriteFailure{WriteStep::create, last_error()};
    Descriptor fd(::openat(at, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) return WriteFailure{WriteStep::create, last_error()};
    give_the_group_access(at, temporary, fd.get());
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return WriteFailure{WriteStep::write, n < 0 ? last_error() : errno_error(ENOSPC)};
        written += static_cast<std::size_t>(n);
    }
    if (flush != WriteFlush::none) {
        if (const std::error_code error =
                detail::write_step(WriteStep::flush, [&] { return errno_error(sync_file(fd.get())); })) {
            return WriteFailure{WriteStep::flush, error};
        }
    }
    if (fd.close() != 0) return WriteFailure{WriteStep::write, last_error()};
    if (const std::error_code error = detail::write_step(WriteStep::replace, [&] {
            return ::renameat(at, temporary.c_str(), at, target.c_str()) != 0 ? last_error() : std::error_code();
        })) {
        return WriteFailure{WriteStep::replace, error};
    }
    if (flush != WriteFlush::file_and_folder) return std::nullopt;
    if (const std::error_code error = detail::write_step(WriteStep::flush_folder, [&] { return flush_folder(folder); })) {
        return WriteFailure{WriteStep::flush_folder, error};
    }
    return std::nullopt;
}

bool name_refused(const std::error_code&) { return false; }

std::error_code remove_folder(const std::filesystem::path& folder)
{
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) return last_error();
    return {};
}

// Every name that a folder listing gives can be used again here.
std::string name_for_system(std::string_view name) { return std::string(name); }

std::optional<std::int64_t> modified_nanoseconds(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return saturated_nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

std::error_code remove_file(const std::filesystem::path& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_error();
    return {};
}

}  // namespace velmora::platform
