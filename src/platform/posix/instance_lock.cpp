#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "platform/environment.h"
#include "platform/instance_lock_follow.h"
#include "platform/name_hash.h"
#include "platform/os_error.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/instance_lock_probe.h"

// The names of a folder on this machine are flocks on files in a folder of the user's own that
// nobody else can open, so a name found held is always a copy of this user's own. The lock file
// inside the data folder is shared by everybody who can write into the folder: whoever holds it
// is a copy to wait for, whoever owns it.

namespace velmora::platform {

namespace {

using State = InstanceLock::State;
using LockFile = InstanceLock::LockFile;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the entry `name` of `folder`, not followed if a link, is the file open as `file`.
bool at_name(int folder, const char* name, const Descriptor& file)
{
    struct stat there {};
    struct stat held {};
    return file && ::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(file.get(), &held) == 0 &&
           same_file(there, held);
}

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

// A folder on the way to the names folder: root's or this user's, and nobody else can rename
// or replace what it holds (no write rights for others, or the sticky bit, under which only
// an entry's owner moves it, and every entry on the way is checked to be root's or the user's).
bool safe_on_the_way(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// The folder at the absolute `path`, walked from the root without following links, every folder
// on the way safe; the missing ones made 0700 when `make`.
Descriptor safe_folder_at(const std::string& path, bool make)
{
    if (!path.starts_with('/')) return {};
    std::error_code ec;
    // Links on the way (a home reached through one) are resolved once; the walk follows none.
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    if (ec || !real.is_absolute()) return {};
    Descriptor current(open_folder("/"));
    for (const auto& part : real.relative_path()) {
        struct stat st {};
        if (!current || ::fstat(current.get(), &st) != 0 || !safe_on_the_way(st)) return {};
        if (part.empty()) continue;
        if (make) (void)::mkdirat(current.get(), part.c_str(), 0700);
        current = Descriptor(::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    struct stat st {};
    if (!current || ::fstat(current.get(), &st) != 0 || !safe_on_the_way(st)) return {};
    return current;
}

// `name` inside the safe folder `parent`, made when missing, the user's own and made 0700.
Descriptor private_folder_in(int parent, const char* name)
{
    (void)::mkdirat(parent, name, 0700);
    Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0 || st.st_uid != ::geteuid()) return {};
    if ((st.st_mode & 077) != 0 && ::fchmod(folder.get(), st.st_mode & 0700) != 0) return {};
    return folder;
}

// The text `field` (pw_name, pw_dir) of the account `uid`; none when the system knows no such
// account.
std::optional<std::string> account_text(uid_t uid, char* passwd::*field)
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return std::string(found->*field);
}

// The user's home: HOME, else the account's.
std::optional<std::string> home_folder()
{
    if (std::optional<std::string> home = environment_variable("HOME"); home && home->starts_with('/')) return home;
    return account_text(::geteuid(), &passwd::pw_dir);
}

// An XDG base folder: the variable when it is an absolute path, else `fallback` in the home.
std::optional<std::string> base_folder(const char* variable, const char* fallback)
{
    if (std::optional<std::string> set = environment_variable(variable); set && set->starts_with('/')) return set;
    std::optional<std::string> home = home_folder();
    if (!home) return {};
    return *home + "/" + fallback;
}

// The folder of this user's lock names on this machine, where no other user can make, open or
// remove anything: in the user's state folder, else in the cache folder, else in XDG_RUNTIME_DIR
// when it is the user's own 0700 folder. The home's folders come first because every copy of the
// user finds them, a copy of a desktop session as one started by cron or su, which has no
// runtime folder. None when none can be trusted.
Descriptor names_folder()
{
    const std::pair<const char*, const char*> homes[] = {{"XDG_STATE_HOME", ".local/state"}, {"XDG_CACHE_HOME", ".cache"}};
    for (const auto& [variable, fallback] : homes) {
        const std::optional<std::string> base = base_folder(variable, fallback);
        if (!base) continue;
        if (Descriptor parent = safe_folder_at(*base, true)) {
            if (Descriptor folder = private_folder_in(parent.get(), "velmora-eu")) return folder;
        }
    }
    if (const std::optional<std::string> runtime = environment_variable("XDG_RUNTIME_DIR")) {
        Descriptor base = safe_folder_at(*runtime, false);
        if (private_folder(base)) {
            if (Descriptor folder = private_folder_in(base.get(), "velmora-eu")) return folder;
        }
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
            if (!at_name(folder, name.c_str(), file)) continue;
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
    // Removed while still locked, so that no other copy takes the file on its way out.
    void release()
    {
        if (at_name(folder_.get(), name_.c_str(), file_)) (void)::unlinkat(folder_.get(), name_.c_str(), 0);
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

// Who owns `st`: the account's name, else its number.
std::string owner_name(const struct stat& st)
{
    return account_text(st.st_uid, &passwd::pw_name).value_or(std::to_string(static_cast<unsigned long>(st.st_uid)));
}

// The mode of a lock file in `folder`: readable and writable by those who can write into the
// folder, who share it and so must be able to lock it, and by nobody else, who could then hold
// it and keep the sharers out. Writable, as a file server refuses an exclusive lock on a file
// open for reading only (NFS); it is never written.
mode_t mode_for_sharers(const struct stat& folder)
{
    return 0600 | ((folder.st_mode & S_IWGRP) != 0 ? 0060 : 0) | ((folder.st_mode & S_IWOTH) != 0 ? 0006 : 0);
}

// The user's own lock file open as `file` (`st`) given that mode whatever the umask, and the
// folder's group, as a setgid folder would give it, when that group may write the folder. Only
// through its own descriptor, and only while it has no other name: a link that another user
// made at its name to another file of the user's is never changed.
void open_to_sharers(int file, const struct stat& st, const struct stat& folder)
{
    if (st.st_uid != ::geteuid() || st.st_nlink != 1) return;
    if ((folder.st_mode & S_IWGRP) != 0 && st.st_gid != folder.st_gid) {
        (void)::fchown(file, static_cast<uid_t>(-1), folder.st_gid);
    }
    if ((st.st_mode & 07777) != mode_for_sharers(folder)) (void)::fchmod(file, mode_for_sharers(folder));
}

std::function<int(int, int)>& lock_file_call()
{
    static std::function<int(int, int)> call;
    return call;
}

// lock_now for the lock file, through the tests' call.
int lock_file_now(int fd)
{
    const auto& call = lock_file_call();
    if (!call) return lock_now(fd);
    while (call(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// What the owner of a lock file that others cannot lock can do about it: a copy of the owner's
// gives it the access of those who share the folder (one left by an older version).
std::string ask_the_owner(const struct stat& st)
{
    const std::string owner = owner_name(st);
    return "; chiedi all'utente " + owner + " di avviare Velmora EU una volta con questa cartella dati: così il file "
           "diventa accessibile a chi condivide la cartella";
}

// The lock file inside the folder open as `folder_fd` (shown as `shown`), opened for reading
// and writing where it can be (for reading only when it cannot: another user's file left by an
// older version, a read-only file system), and locked whoever owns it. It is never written;
// flock reaches a file server's lock manager (NFS) as a whole-file lock. Only a lock held by
// another copy is busy, and only a file system without locks leaves the folder held without a
// lock on the file; every other failure refuses it, with `error` saying why.
InstanceLock::LockFile take_lock_file(int folder_fd, const std::filesystem::path& shown, Descriptor& file,
                                      std::string& error)
{
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const std::string named = "il file di blocco " + display_path(shown);
    const auto refused = [&](std::string why) {
        error = std::move(why);
        return LockFile::refused;
    };
    const auto not_a_file = [&] {
        error = "al posto del file di blocco " + display_path(shown) + " c'è qualcosa che non è un file: una copia di un altro utente o di un "
                "altro computer non è tenuta fuori";
        return LockFile::not_a_file;
    };
    struct stat folder {};
    if (::fstat(folder_fd, &folder) != 0) return refused("impossibile leggere la cartella di " + named + ": " + os_error_text(errno));
    Descriptor fd;
    bool read_only = false;
    for (int attempt = 0; !fd && attempt < 16; ++attempt) {
        read_only = false;
        fd = Descriptor(::openat(folder_fd, InstanceLock::file_name, O_RDWR | flags));
        if (!fd && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
            read_only = true;
            fd = Descriptor(::openat(folder_fd, InstanceLock::file_name, O_RDONLY | flags));
        }
        if (fd) break;
        const int failed = errno;
        if (failed == EACCES || failed == EPERM) {
            struct stat there {};
            if (::fstatat(folder_fd, InstanceLock::file_name, &there, AT_SYMLINK_NOFOLLOW) == 0) {
                return refused(named + " dell'utente " + owner_name(there) + " non si può aprire: " + os_error_text(failed) +
                               (there.st_uid != ::geteuid() ? ask_the_owner(there) : std::string()));
            }
            continue;  // removed meanwhile
        }
        // A link, a folder, a socket at its name.
        if (failed == ELOOP || failed == EISDIR || failed == ENXIO || failed == ENOTDIR) return not_a_file();
        if (failed != ENOENT) return refused("impossibile aprire " + named + ": " + os_error_text(failed));
        fd = Descriptor(
            ::openat(folder_fd, InstanceLock::file_name, O_RDWR | O_CREAT | O_EXCL | flags, mode_for_sharers(folder)));
        if (fd || errno == EEXIST) continue;
        // Nothing can be made in the folder: nothing in it can be overwritten either.
        if (errno == EACCES || errno == EPERM || errno == EROFS) return LockFile::cannot_be_made;
        return refused("impossibile creare " + named + ": " + os_error_text(errno));
    }
    if (!fd) return refused("impossibile aprire " + named + ": " + os_error_text(EAGAIN));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return refused("impossibile leggere " + named + ": " + os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return not_a_file();
    open_to_sharers(fd.get(), st, folder);
    const int locked = lock_file_now(fd.get());
    if (locked == EWOULDBLOCK) {
        // Where the names are kept, a copy of this user on this machine meets them first: this
        // is a copy of a user who shares the folder, or one on another machine.
        error = named + ", dell'utente " + owner_name(st) + ", è tenuto da un'altra copia di Velmora EU";
        return LockFile::busy;
    }
    if (locked == ENOLCK || locked == EOPNOTSUPP) {
        error = "il file system della cartella dati non permette di bloccare " + named +
                ": una copia di un altro utente o di un altro computer non è tenuta fuori";
        return LockFile::no_file_locks;
    }
    if (locked != 0) {
        // A file server refuses an exclusive lock on a file open for reading only.
        return refused("impossibile bloccare " + named + (read_only ? " dell'utente " + owner_name(st) + ", aperto in sola lettura" : std::string()) +
                       ": " + os_error_text(locked) + (read_only && st.st_uid != ::geteuid() ? ask_the_owner(st) : std::string()));
    }
    file = std::move(fd);
    return LockFile::held;
}

}  // namespace

void posix::set_lock_file_call(std::function<int(int fd, int operation)> call) { lock_file_call() = std::move(call); }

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
        return at_name(now.folder.get(), InstanceLock::file_name, file);
    }

    static LockFile take_file(const Now& now, const std::filesystem::path& path, File& taken, std::string& error)
    {
        return take_lock_file(now.folder.get(), path / InstanceLock::file_name, taken, error);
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
    lock.without_private_names_ = !held->names;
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
        lock.lock_file_ = take_lock_file(held->folder.get(), folder / file_name, held->file, lock.error_);
        const State taken = state_of(lock.lock_file_);
        if (taken != State::held) {
            lock.state_ = taken;
            return lock;
        }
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
    lock.lock_file_ = take_lock_file(reached.get(), folder / file_name, held->file, lock.error_);
    lock.state_ = state_of(lock.lock_file_);
    if (lock.state_ == State::held) lock.held_ = std::move(held);
    return lock;
}

InstanceLock::State InstanceLock::follow()
{
    if (state_ != State::held || !held_) return state_;
    error_.clear();
    return instance_lock_detail::follow_folder(*held_, folder_, error_, lock_file_);
}

}  // namespace velmora::platform
