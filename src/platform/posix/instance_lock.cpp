#include "platform/instance_lock.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/instance_lock_follow.h"
#include "platform/name_hash.h"
#include "platform/os_error.h"
#include "platform/posix/descriptor.h"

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

// The lock file inside the folder open as `folder_fd`. Links are not followed and only a
// regular file is locked: what else lies at its name leaves the file lock untaken. It is
// never written; flock reaches a file server's lock manager (NFS) as a whole-file lock.
State take_lock_file(int folder_fd, Descriptor& file)
{
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Descriptor fd(::openat(folder_fd, InstanceLock::file_name, O_RDWR | flags, 0600));
    if (!fd && errno == EACCES) fd = Descriptor(::openat(folder_fd, InstanceLock::file_name, O_RDONLY | flags, 0600));
    if (!fd) return State::unavailable;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return State::unavailable;
    const int error = lock_now(fd.get());
    if (error == EWOULDBLOCK) return State::busy;
    if (error != 0) return State::unavailable;
    file = std::move(fd);
    return State::held;
}

// The folder's name on this machine: a socket in the abstract namespace named after the user
// and the folder's full path. It needs nothing on disk, so a folder not yet made, or renamed
// aside and put back, has the same name; the system frees it with the process.
std::string socket_name(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(folder, ec);
    if (ec) full = folder;
    std::string text = full.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // A hash keeps the name short whatever the path.
    NameHash hash;
    for (const char c : text) hash.add(static_cast<unsigned char>(c));
    return "velmora-eu/" + std::to_string(static_cast<unsigned long>(::geteuid())) + "/" + hash.digits();
}

socklen_t socket_address(const std::string& name, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // A leading zero byte puts the name in the abstract namespace.
    name.copy(address.sun_path + 1, sizeof address.sun_path - 1);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// Whether the name is held by a copy of this user: any process may bind a name in the
// abstract namespace, and another user's must not keep this user's copies from starting.
bool held_by_this_user(const std::string& name)
{
    Descriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!probe) return true;
    sockaddr_un address;
    const socklen_t length = socket_address(name, address);
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // Not listening is no copy of this program; a full queue cannot be told apart.
        return errno != ECONNREFUSED;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return true;
    return peer.uid == ::geteuid();
}

State take_name(const std::filesystem::path& folder, Descriptor& socket)
{
    const std::string name = socket_name(folder);
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return State::unavailable;
    sockaddr_un address;
    const socklen_t length = socket_address(name, address);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno == EADDRINUSE && held_by_this_user(name)) return State::busy;
        return State::unavailable;
    }
    // Listening lets a later copy ask whose the name is.
    if (::listen(fd.get(), 16) != 0) return State::unavailable;
    socket = std::move(fd);
    return State::held;
}

}  // namespace

struct InstanceLock::Held {
    Descriptor name;    // the folder's name on this machine, when it could be taken
    Descriptor folder;  // the folder, or the folder above it while `above`
    bool above = false;
    Descriptor file;    // the lock file inside the folder, when it could be taken

    // The steps of follow_folder.
    using File = Descriptor;
    struct Now {
        Descriptor folder;
        struct stat status {};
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

    static State take_file(const Now& now, const std::filesystem::path&, File& taken)
    {
        return take_lock_file(now.folder.get(), taken);
    }

    static State take_folder(Now& now, std::string& error)
    {
        const int code = lock_now(now.folder.get());
        if (code == EWOULDBLOCK) return State::busy;
        if (code != 0) {
            error = os_error_text(code);
            return State::unavailable;
        }
        return State::held;
    }

    void keep(Now&& now, File&& taken)
    {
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
    // The lock lies on the folder itself, not on a name: every path, link, bind mount or
    // namespace that reaches the folder meets the same lock, and nothing placed inside the
    // folder can hold or fake it.
    held->folder = Descriptor(open_lock_folder(folder, held->above));
    if (!held->folder) {
        lock.error_ = os_error_text(errno);
        return lock;
    }
    const int error = lock_now(held->folder.get());
    if (error == EWOULDBLOCK) {
        lock.state_ = State::busy;
        return lock;
    }
    if (error != 0) {
        lock.error_ = os_error_text(error);
        return lock;
    }
    if (take_name(folder, held->name) == State::busy ||
        (!held->above && take_lock_file(held->folder.get(), held->file) == State::busy)) {
        lock.state_ = State::busy;
        return lock;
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
    held->folder = Descriptor(open_folder(folder));
    if (!held->folder) {
        lock.error_ = os_error_text(errno);
        return lock;
    }
    lock.state_ = take_lock_file(held->folder.get(), held->file);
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
