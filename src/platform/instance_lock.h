#pragma once

// One running copy per data folder. The lock follows the data folder: every copy takes
//  - the folder's name on this machine (its full path), so that a folder renamed aside and
//    put back, or made only after a copy started, still meets that copy;
//  - the folder itself (however it is reached: links, other spellings, short names);
//  - a lock file inside the folder, "velmora-eu.lock", locked in a way that a file server
//    enforces, so that a copy on another machine sharing the folder meets it too.
// The first two are taken where only this user can take them (on POSIX, files in a folder of
// the user's own that nobody else can open; when no such folder can be trusted they are not
// taken, and only the lock file keeps other copies out), so another user can neither hold them
// nor make them look held. The lock file is shared by everybody who can write into the folder,
// and made readable and writable by them alone (a file server locks only a file open for
// writing; it is never written): it is locked whoever made it, and a copy of another user
// holding it keeps this one out, where nobody who cannot write the folder can hold it. A lock
// file that is there but cannot be opened or locked refuses the lock; one that is not there and
// cannot be made, in a folder this user cannot write, leaves that part untaken, as on POSIX do
// anything else than a file at its name and a file system without locks (see LockFile). Held
// for as long as the lock object lives; the system lets go when the process ends, however it
// ends.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace velmora::platform {

class InstanceLock {
public:
    enum class State {
        held,         // this process holds the folder
        busy,         // another process holds it
        unavailable,  // the lock cannot be taken here; see error()
    };

    // What became of the lock file inside the folder, the part that copies of other users and
    // on other machines meet. The last three leave the folder held without it: a copy elsewhere
    // is then not kept out, and error() says why (start-up says so in the status line).
    enum class LockFile {
        not_reached,     // not looked at: the folder is not there, or another part refused first
        held,            // locked by this copy
        busy,            // locked by another copy; error() names it and its owner
        refused,         // there but it cannot be opened or locked; error() says why
        cannot_be_made,  // none there and the folder cannot be written: nothing in it can be either
        not_a_file,      // something else than a file at its name (POSIX)
        no_file_locks,   // the folder's file system keeps no locks (POSIX)
    };

    // The lock's state that a lock file outcome leaves.
    static constexpr State state_of(LockFile file)
    {
        return file == LockFile::busy ? State::busy : file == LockFile::refused ? State::unavailable : State::held;
    }

    // The name of the lock file inside the data folder.
    static constexpr const char* file_name = "velmora-eu.lock";

    // Takes the lock of the data folder `folder` without waiting. A folder that is not there
    // (start-up goes on without it when it cannot be made) is held by its name, and on POSIX
    // through the nearest folder above it that is, until follow() finds it made.
    static InstanceLock acquire(const std::filesystem::path& folder);

    // The lock file alone, as a copy on another machine meets it (its names on this machine
    // are not that machine's): busy when any copy holds the folder's lock file.
    static InstanceLock acquire_file_only(const std::filesystem::path& folder);

    // Before a save: whether the data folder now on disk at the path given to acquire is still
    // the one held. A folder made, or put in its place, since then is taken now when it is
    // free, and the one held before is let go; busy when another copy holds it (nothing is
    // then let go). The state of the lock itself does not change.
    State follow();

    InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    State state() const { return state_; }
    // The lock file as acquire, or the last follow that looked at it, found it.
    LockFile lock_file() const { return lock_file_; }
    // Why the state (or that of the last follow) is `unavailable`; when it is `busy` because
    // of the lock file (on POSIX), that file and its owner; when the lock file is `not_a_file`
    // or `no_file_locks`, what that leaves open; else empty.
    const std::string& error() const { return error_; }
    // Whether acquire found no folder of the user's own to keep the names of the lock in.
    bool without_private_names() const { return without_private_names_; }

private:
    // What the system holds; each system's own.
    struct Held;

    std::filesystem::path folder_;
    std::unique_ptr<Held> held_;
    State state_ = State::unavailable;
    LockFile lock_file_ = LockFile::not_reached;
    std::string error_;
    bool without_private_names_ = false;
};

inline InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    if (this != &other) {
        InstanceLock old(std::move(*this));  // let go the system's way, by its destructor
        folder_ = std::move(other.folder_);
        held_.swap(other.held_);  // ours went to `old` above: `other` is left empty
        state_ = std::exchange(other.state_, State::unavailable);
        lock_file_ = std::exchange(other.lock_file_, LockFile::not_reached);
        error_ = std::move(other.error_);
        without_private_names_ = other.without_private_names_;
    }
    return *this;
}

}  // namespace velmora::platform
