#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/environment.h"
#include "platform/instance_lock_follow.h"
#include "platform/name_hash.h"
#include "platform/os_error.h"
#include "platform/posix/descriptor.h"

// Every lock is a flock on a file that only this user can open: another user may read the
// names, open the data folder or put files into it, and still take none of these locks, so
// that a lock found held is always a copy of this user's own.

namespace velmora::platform {

namespace {

using State = InstanceLock::State;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Close-on-exec throughout: a browser or file manager started later must not inherit a
// descriptor and keep the folder locked after this process has ended.
int open_folder(const std::filesystem::path& folder)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The data folder itself; when it is not there (start-up goes on without it when it cannot be
// made), the nearest folder above it that is, so two such copies still exclude each other.
int open_lock_folder(const std::filesystem::path& folder, bool& above)
{
    above = false;
    int fd = open_folder(folder);
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
    above = true;
    std::error_code ec;
    std::filesystem::path current = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec) return -1;
    for (;;) {
        fd = open_folder(current);
        if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
        std::filesystem::path parent = current.parent_path();
        if (parent.empty() || parent == current) return -1;
        current = std::move(parent);
    }
}

// flock without waiting: 0, EWOULDBLOCK when another holds it, or the error.
int lock_now(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// A folder of this user alone: a folder (not a link to one), the user's own, and no rights
// for anyone else, so that nobody else can make, open or remove a name inside it.
bool private_folder(const Descriptor& folder)
{
    struct stat st {};
    return folder && ::fstat(folder.get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// `name` inside `parent`, made when missing, when it is a private folder.
Descriptor private_folder_in(int parent, const std::string& name)
{
    (void)::mkdirat(parent, name.c_str(), 0700);
    Descriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return private_folder(folder) ? std::move(folder) : Descriptor();
}

// The folder of this user's lock names on this machine: in XDG_RUNTIME_DIR, which the system
// makes for the user alone, when it is such a folder; else a folder of the user's own in the
// temporary folder. A name there that another user took first is passed over for the next
// one, the same for every copy. None when no folder can be trusted.
Descriptor names_folder()
{
    if (const std::optional<std::string> runtime = environment_variable("XDG_RUNTIME_DIR");
        runtime && runtime->starts_with('/')) {
        Descriptor base(open_folder(*runtime));
        if (private_folder(base)) {
            if (Descriptor folder = private_folder_in(base.get(), "velmora-eu")) return folder;
        }
    }
    Descriptor temporary(open_folder(temporary_folder()));
    if (!temporary) return {};
    const std::string name = "velmora-eu-" + std::to_string(static_cast<unsigned long>(::geteuid()));
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string candidate = attempt == 0 ? name : name + "-" + std::to_string(attempt);
        if (Descriptor folder = private_folder_in(temporary.get(), candidate)) return folder;
    }
    return {};
}

// A lock named `name` in the names folder, removed again when let go.
class NameLock {
public:
    NameLock() = default;
    NameLock(NameLock&&) noexcept = default;
    NameLock& operator=(NameLock&& other) noexcept
    {
        if (this != &other) {
            release();
            folder_ = std::move(other.folder_);
            name_ = std::move(other.name_);
            file_ = std::move(other.file_);
        }
        return *this;
    }
    ~NameLock() { release(); }

    // Held, or busy while another copy holds the name.
    State take(int folder, const std::string& name)
    {
        // A copy letting go removes the name: a lock counts only on the file still at the name.
        for (int attempt = 0; attempt < 16; ++attempt) {
            Descriptor file(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
            if (!file) return State::unavailable;
            const int error = lock_now(file.get());
            if (error == EWOULDBLOCK) return State::busy;
            if (error != 0) {
                errno = error;
                return State::unavailable;
            }
            if (!at_name(folder, name, file)) continue;
            Descriptor kept(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
            if (!kept) return State::unavailable;
            release();
            folder_ = std::move(kept);
            name_ = name;
            file_ = std::move(file);
            return State::held;
        }
        errno = EAGAIN;
        return State::unavailable;
    }

private:
    static bool at_name(int folder, const std::string& name, const Descriptor& file)
    {
        struct stat there {};
        struct stat held {};
        return ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(file.get(), &held) == 0 &&
               same_file(there, held);
    }

    // Removed while still locked, so that no other copy takes the file on its way out.
    void release()
    {
        if (file_ && at_name(folder_.get(), name_, file_)) (void)::unlinkat(folder_.get(), name_.c_str(), 0);
        file_ = Descriptor();
        folder_ = Descriptor();
    }

    Descriptor folder_;
    std::string name_;
    Descriptor file_;
};

// The folder's name on this machine, after its full path: it needs nothing on disk, so a
// folder not yet made, or renamed aside and put back, has the same name. A hash keeps the
// name short whatever the path.
std::string path_lock_name(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(folder, ec);
    if (ec) full = folder;
    std::string text = full.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    NameHash hash;
    for (const char c : text) hash.add(static_cast<unsigned char>(c));
    return "path-" + hash.digits() + ".lock";
}

// The folder itself, however it is reached (links, bind mounts, other namespaces).
std::string identity_lock_name(const struct stat& folder)
{
    char name[64];
    std::snprintf(name, sizeof name, "folder-%llx-%llx.lock", static_cast<unsigned long long>(folder.st_dev),
                  static_cast<unsigned long long>(folder.st_ino));
    return name;
}

// The lock file inside the folder open as `folder_fd`. Links are not followed and only a
// regular file of this user's own is locked: what else lies at its name leaves the file lock
// untaken, and another user's file is never locked (`foreign`), since that user could hold
// it. It is never written; flock reaches a file server's lock manager (NFS) as a whole-file lock.
State take_lock_file(int folder_fd, Descriptor& file, bool* foreign = nullptr)
{
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Descriptor fd(::openat(folder_fd, InstanceLock::file_name, O_RDWR | flags, 0600));
    if (!fd && errno == EACCES) fd = Descriptor(::openat(folder_fd, InstanceLock::file_name, O_RDONLY | flags, 0600));
    if (!fd) return State::unavailable;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return State::unavailable;
    if (st.st_uid != ::geteuid()) {
        if (foreign != nullptr) *foreign = true;
        return State::unavailable;
    }
    // Nobody else may open it, and so nobody else hold it.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), st.st_mode & 0700) != 0) return State::unavailable;
    const int error = lock_now(fd.get());
    if (error == EWOULDBLOCK) return State::busy;
    if (error != 0) return State::unavailable;
    file = std::move(fd);
    return State::held;
}

}  // namespace

struct InstanceLock::Held {
    Descriptor names;        // this user's folder of lock names, when one can be trusted
    NameLock path;           // the folder's path on this machine
    NameLock identity;       // the folder, or the folder above it while `above`
    // That folder, kept open: its identity (device and number) is not given to another
    // folder while the lock on it is held.
    Descriptor folder;
    bool above = false;
    Descriptor file;         // the lock file inside the folder, when it could be taken

    // The steps of follow_folder.
    using File = Descriptor;
    struct Now {
        Descriptor folder;
        struct stat status {};
        NameLock identity;
    };

    std::optional<Now> now_at(const std::filesystem::path& path) const
    {
        Now now{Descriptor(open_folder(path))};
        if (!now.folder || ::fstat(now.folder.get(), &now.status) != 0) return std::nullopt;
        return now;
    }

    bool holds(const Now& now) const
    {
        struct stat held {};
        return !above && ::fstat(folder.get(), &held) == 0 && same_file(now.status, held);
    }

    bool holds_file(const Now& now, const std::filesystem::path&) const
    {
        struct stat there {};
        struct stat held {};
        return file && ::fstatat(now.folder.get(), InstanceLock::file_name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
               ::fstat(file.get(), &held) == 0 && same_file(there, held);
    }

    // What keeps the lock file from being held only leaves it untaken.
    static constexpr bool file_required = false;
    static State take_file(const Now& now, const std::filesystem::path&, File& taken, std::string&)
    {
        return take_lock_file(now.folder.get(), taken);
    }

    // Without a names folder there is nothing this user alone could lock: the folder is not
    // locked by anything another user could hold instead.
    State take_folder(Now& now, std::string& error) const
    {
        if (!names) return State::held;
        const State taken = now.identity.take(names.get(), identity_lock_name(now.status));
        if (taken == State::unavailable) error = os_error_text(errno);
        return taken;
    }

    void keep(Now&& now, File&& taken)
    {
        identity = std::move(now.identity);
        folder = std::move(now.folder);
        above = false;
        file = std::move(taken);
    }
};

InstanceLock::InstanceLock() = default;
InstanceLock::InstanceLock(InstanceLock&& other) noexcept = default;
InstanceLock::~InstanceLock() = default;

InstanceLock InstanceLock::acquire(const std::filesystem::path& folder)
{
    InstanceLock lock;
    lock.folder_ = folder;
    auto held = std::make_unique<Held>();
    held->folder = Descriptor(open_lock_folder(folder, held->above));
    struct stat identity {};
    if (!held->folder || ::fstat(held->folder.get(), &identity) != 0) {
        lock.error_ = os_error_text(errno);
        return lock;
    }
    held->names = names_folder();
    if (held->names) {
        // The folder's identity meets every path, link, bind mount or namespace that reaches
        // it; the path meets a copy whose folder was renamed aside or made since.
        const State taken = held->identity.take(held->names.get(), identity_lock_name(identity));
        if (taken == State::unavailable) lock.error_ = os_error_text(errno);
        if (taken != State::held) {
            lock.state_ = taken;
            return lock;
        }
        if (held->path.take(held->names.get(), path_lock_name(folder)) == State::busy) {
            lock.state_ = State::busy;
            return lock;
        }
    }
    if (!held->above) {
        bool foreign = false;
        if (take_lock_file(held->folder.get(), held->file, &foreign) == State::busy) {
            lock.state_ = State::busy;
            return lock;
        }
        if (foreign) lock.passed_over_ = folder / file_name;
    }
    lock.held_ = std::move(held);
    lock.state_ = State::held;
    return lock;
}

InstanceLock InstanceLock::acquire_file_only(const std::filesystem::path& folder)
{
    InstanceLock lock;
    lock.folder_ = folder;
    auto held = std::make_unique<Held>();
    Descriptor reached(open_folder(folder));
    if (!reached) {
        lock.error_ = os_error_text(errno);
        return lock;
    }
    lock.state_ = take_lock_file(reached.get(), held->file);
    if (lock.state_ == State::held) lock.held_ = std::move(held);
    if (lock.state_ == State::unavailable) lock.error_ = os_error_text(errno);
    return lock;
}

InstanceLock::State InstanceLock::follow()
{
    if (state_ != State::held || !held_) return state_;
    return instance_lock_detail::follow_folder(*held_, folder_, error_);
}

}  // namespace velmora::platform
