#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/os_error.h"
#include "support/another_user.h"
#include "support/system_differences.h"
#include "support/test_files.h"
#include "support/windows_files.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/instance_lock_probe.h"
#include "platform/windows/wide.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/name_hash.h"
#include "platform/posix/instance_lock_probe.h"
#endif

namespace velmora::platform {
namespace {

using velmora::testing::TempDir;

TEST(InstanceLockTest, OneHolderPerFolderUntilItLetsGo)
{
    TempDir temp;
    const auto folder = temp / "dati";
    std::filesystem::create_directories(folder);
    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    // Another spelling of the same folder is the same lock.
    EXPECT_EQ(InstanceLock::acquire(folder / "altro" / "..").state(), InstanceLock::State::busy);
    InstanceLock moved = std::move(first);
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    moved = InstanceLock();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::held);
}

// The lock belongs to the folder, not to a path: a link to its parent reaches the same lock,
// and nothing placed inside the folder under any name takes it or keeps it from being taken.
TEST(InstanceLockTest, TheFolderItselfIsLockedHoweverItIsReached)
{
#ifdef _WIN32
    GTEST_SKIP() << "a plain user cannot make symbolic links";
#else
    TempDir temp;
    const auto folder = temp / "genitore" / "dati";
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(temp / "genitore", temp / "collegamento");
    for (const char* name : {"velmora-eu.lock", ".lock", "lock"}) {
        std::filesystem::create_directories(folder / name);
    }
    const auto first = InstanceLock::acquire(temp / "collegamento" / "dati");
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    EXPECT_EQ(InstanceLock::acquire(temp / "collegamento" / "." / "dati" / "").state(), InstanceLock::State::busy);
    // A folder that is not there is locked through the folder above it.
    EXPECT_EQ(InstanceLock::acquire(folder / "mancante" / "dati").state(), InstanceLock::State::busy);
#endif
}

TEST(InstanceLockTest, FoldersDoNotShareALock)
{
    TempDir temp;
    std::filesystem::create_directories(temp / "uno");
    std::filesystem::create_directories(temp / "due");
    const auto first = InstanceLock::acquire(temp / "uno");
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    EXPECT_EQ(InstanceLock::acquire(temp / "due").state(), InstanceLock::State::held);
}

// What another program leaves inside the data folder, a file it holds open without sharing
// (a backup tool), or on POSIX a folder under the name a lock file would have, never keeps the
// lock from being taken; a second copy on the folder, reached by another spelling, is still
// refused.
TEST(InstanceLockTest, NothingInsideTheFolderStopsTheLock)
{
    TempDir temp;
    const auto folder = temp / "dati";
    std::filesystem::create_directories(folder);
#ifndef _WIN32
    std::filesystem::create_directories(folder / "velmora-eu.lock");
#endif
    velmora::testing::write_file(folder / "lock", "tenuto");
#ifdef _WIN32
    velmora::testing::HeldOpen held(folder / "lock");
    ASSERT_TRUE(held.held());
    // The folder's short name and other case reach the same folder.
    std::wstring short_name(MAX_PATH, L'\0');
    short_name.resize(::GetShortPathNameW(folder.c_str(), short_name.data(), MAX_PATH));
    std::wstring upper = folder.native();
    ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    const std::filesystem::path spellings[] = {short_name, upper, folder / "." / ""};
#else
    const std::filesystem::path spellings[] = {folder / "." / ""};
#endif
    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    for (const auto& other : spellings) EXPECT_EQ(InstanceLock::acquire(other).state(), InstanceLock::State::busy) << other;
#ifdef _WIN32
    held.let_go();
#endif
    first = InstanceLock();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::held);
}

// A copy on another machine sharing the folder meets none of this machine's names, only the
// lock file inside the folder; the file server keeps its lock for whichever client took it.
TEST(InstanceLockTest, ACopyOnAnotherMachineMeetsTheLockFile)
{
    TempDir temp;
    const auto folder = temp / "dati";
    std::filesystem::create_directories(folder);
    {
        const auto here = InstanceLock::acquire(folder);
        ASSERT_EQ(here.state(), InstanceLock::State::held) << here.error();
        EXPECT_EQ(InstanceLock::acquire_file_only(folder).state(), InstanceLock::State::busy);
    }
    {
        const auto elsewhere = InstanceLock::acquire_file_only(folder);
        ASSERT_EQ(elsewhere.state(), InstanceLock::State::held) << elsewhere.error();
        EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    }
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::held);
}

// Another machine holds `folder` (through its lock file alone, as a copy there takes it):
// `lock`, held for the folder before, follows it and is told busy meanwhile.
void expect_busy_while_held_elsewhere(InstanceLock& lock, const std::filesystem::path& folder)
{
    const auto elsewhere = InstanceLock::acquire_file_only(folder);
    ASSERT_EQ(elsewhere.state(), InstanceLock::State::held) << elsewhere.error();
    EXPECT_EQ(lock.follow(), InstanceLock::State::busy);
}

// The folder at the path changes under a running copy: renamed aside with another put back in
// its place (a backup restored, a sync tool), or made only after the copy started. A second
// copy on the path is refused all along; the first takes the folder now there when it is free
// and lets the old one go, and is told busy while a copy elsewhere holds the new one.
struct ChangedFolder {
    const char* name;
    bool there_at_start;
};

class InstanceLockFollows : public ::testing::TestWithParam<ChangedFolder> {};

TEST_P(InstanceLockFollows, TheFolderNowAtThePath)
{
    TempDir temp;
    const auto folder = temp / "genitore" / "dati";
    const auto aside = temp / "genitore" / "dati.vecchia";
    if (GetParam().there_at_start) {
        std::filesystem::create_directories(folder);
        velmora::testing::write_file(folder / "state.json", "{}");
    }
    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    if (GetParam().there_at_start) {
        const std::error_code renamed = velmora::testing::set_aside_and_copy_back(folder, aside);
#ifdef _WIN32
        // Windows itself refuses to rename a folder while a file inside it is open.
        if (renamed) GTEST_SKIP() << renamed.message();
#endif
        ASSERT_FALSE(renamed) << renamed.message();
    } else {
        std::filesystem::create_directories(folder);
    }
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);

    // Another machine holds the folder now there: the first copy may not write into it.
    ASSERT_NO_FATAL_FAILURE(expect_busy_while_held_elsewhere(first, folder));
    ASSERT_EQ(first.follow(), InstanceLock::State::held) << first.error();
    EXPECT_EQ(first.follow(), InstanceLock::State::held);
    EXPECT_EQ(InstanceLock::acquire_file_only(folder).state(), InstanceLock::State::busy);
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    if (GetParam().there_at_start) {
        // The folder set aside is free: a copy may open it as a data folder of its own.
        EXPECT_EQ(InstanceLock::acquire(aside).state(), InstanceLock::State::held);
    }
    first = InstanceLock();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::held);
}

INSTANTIATE_TEST_SUITE_P(Folders, InstanceLockFollows,
                         ::testing::Values(ChangedFolder{"renamed_aside_and_put_back", true},
                                           ChangedFolder{"made_after_the_start", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lock file removed while the copy runs: taken again before a save says the folder is
// still held, unless a copy elsewhere has taken a new file there first.
TEST(InstanceLockTest, ALockFileRemovedIsTakenAgain)
{
    TempDir temp;
    const auto folder = temp / "dati";
    std::filesystem::create_directories(folder);
    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    const auto file = folder / InstanceLock::file_name;
    ASSERT_TRUE(std::filesystem::is_regular_file(file));

    SKIP_ON_WINDOWS("a file open here is removed only once it is closed");
    std::error_code removed;
    std::filesystem::remove(file, removed);
    ASSERT_FALSE(removed) << removed.message();
    ASSERT_NO_FATAL_FAILURE(expect_busy_while_held_elsewhere(first, folder));
    EXPECT_EQ(first.follow(), InstanceLock::State::held);
    EXPECT_EQ(InstanceLock::acquire_file_only(folder).state(), InstanceLock::State::busy);
}

#ifndef _WIN32
using velmora::testing::AnotherUser;

bool flock_path(const std::filesystem::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;  // kept open until the process ends
}

// The name an abstract socket of the folder had: anybody can read it in /proc/net/unix.
bool fill_the_queue_of_the_folders_socket_name(const std::filesystem::path& folder)
{
    std::string text = std::filesystem::absolute(folder).lexically_normal().native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    NameHash hash;
    for (const char c : text) hash.add(static_cast<unsigned char>(c));
    const std::string name = "velmora-eu/0/" + hash.digits();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, sizeof address.sun_path - 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    return ::bind(listening, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(listening, 0) == 0 &&
           ::connect(waiting, reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

// What another local user who cannot write into the user's data folder can reach of it, held
// by that user while a copy starts: the copy starts all the same, and a second copy of the
// user is still refused.
struct HeldByAnotherUser {
    const char* name;
    mode_t folder_mode;  // of the data folder, or 0 when it is not there
    std::function<bool(const std::filesystem::path& folder)> hold;
};

class InstanceLockAgainstAnotherUser : public ::testing::TestWithParam<HeldByAnotherUser> {};

TEST_P(InstanceLockAgainstAnotherUser, NeitherStopsTheStartNorLetsASecondCopyIn)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    TempDir temp;
    std::filesystem::permissions(temp.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                  std::filesystem::perms::others_exec);
    const auto parent = temp / "genitore";
    const auto folder = parent / "dati";
    std::filesystem::create_directories(parent);
    ASSERT_EQ(::chmod(parent.c_str(), 0755), 0);
    if (GetParam().folder_mode != 0) {
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), GetParam().folder_mode), 0);
    }
    const AnotherUser other([&] { return GetParam().hold(folder); });
    ASSERT_TRUE(other.held());

    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    EXPECT_EQ(InstanceLock::acquire(folder / "." / "").state(), InstanceLock::State::busy);
    first = InstanceLock();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::held);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, InstanceLockAgainstAnotherUser,
    ::testing::Values(
        HeldByAnotherUser{"queue_of_the_folders_socket_name_filled", 0700, fill_the_queue_of_the_folders_socket_name},
        HeldByAnotherUser{"data_folder_open_to_others_flocked", 0755,
                          [](const auto& folder) { return flock_path(folder, O_RDONLY | O_DIRECTORY); }},
        HeldByAnotherUser{"folder_above_a_missing_data_folder_flocked", 0,
                          [](const auto& folder) { return flock_path(folder.parent_path(), O_RDONLY | O_DIRECTORY); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A data folder shared with another user who can write into it (a group folder, or one open
// to all): that user's copies and the user's exclude each other through the lock file, whoever
// made it; a lock file made by a copy can be read, and so locked, by those who share the
// folder, and by nobody else.
struct SharedFolder {
    const char* name;
    mode_t folder_mode;
    gid_t folder_group;
    mode_t lock_file_mode;
};

class InstanceLockSharedFolder : public ::testing::TestWithParam<SharedFolder> {};

// A file server's rule (NFS): an exclusive flock on a descriptor open for reading only fails.
int flock_on_a_file_server(int fd, int operation)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY && (operation & LOCK_EX) != 0) {
        errno = EBADF;
        return -1;
    }
    return ::flock(fd, operation);
}

// The lock file's flock goes through `call` for the scope (and the other user's processes
// started meanwhile).
class LockFileCall {
public:
    explicit LockFileCall(std::function<int(int, int)> call) { posix::set_lock_file_call(std::move(call)); }
    ~LockFileCall() { posix::set_lock_file_call({}); }
    LockFileCall(const LockFileCall&) = delete;
    LockFileCall& operator=(const LockFileCall&) = delete;
};

TEST_P(InstanceLockSharedFolder, OneCopyOfEitherUserAtATime)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    for (const bool file_server : {false, true}) {
        SCOPED_TRACE(file_server ? "on a file server" : "on a local disk");
        const LockFileCall call(file_server ? flock_on_a_file_server : std::function<int(int, int)>());
        TempDir temp;
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
        const auto folder = temp / "condivisa";
        const auto file = folder / InstanceLock::file_name;
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), 0, GetParam().folder_group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), GetParam().folder_mode), 0);
        const auto acquire_there = [&] {
            static InstanceLock kept;  // held until the other user's process ends
            kept = InstanceLock::acquire(folder);
            return kept.state() == InstanceLock::State::held;
        };

        {
            // The other user's copy made the lock file and holds it: the user's copy is refused,
            // told whose file it is.
            const AnotherUser other(acquire_there);
            ASSERT_TRUE(other.held());
            const auto refused = InstanceLock::acquire(folder);
            EXPECT_EQ(refused.state(), InstanceLock::State::busy);
            EXPECT_EQ(refused.error(), "il file di blocco " + display_path(file) +
                                           ", dell'utente nobody, è tenuto da un'altra copia di Velmora EU");
        }
        struct stat theirs {};
        ASSERT_EQ(::stat(file.c_str(), &theirs), 0);
        EXPECT_EQ(theirs.st_uid, AnotherUser::uid);
        EXPECT_EQ(theirs.st_mode & 07777, GetParam().lock_file_mode);

        // Their copy ended: the user's takes their file, and a copy of theirs is refused now.
        auto mine = InstanceLock::acquire(folder);
        ASSERT_EQ(mine.state(), InstanceLock::State::held) << mine.error();
        EXPECT_FALSE(AnotherUser(acquire_there).held());
        mine = InstanceLock();

        // The same the other way round, on a lock file the user's copy made.
        std::filesystem::remove(file);
        mine = InstanceLock::acquire(folder);
        ASSERT_EQ(mine.state(), InstanceLock::State::held) << mine.error();
        struct stat made {};
        ASSERT_EQ(::stat(file.c_str(), &made), 0);
        EXPECT_EQ(made.st_gid, GetParam().folder_group);
        EXPECT_EQ(made.st_mode & 07777, GetParam().lock_file_mode);
        EXPECT_FALSE(AnotherUser(acquire_there).held());
        mine = InstanceLock();
        EXPECT_TRUE(AnotherUser(acquire_there).held());
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, InstanceLockSharedFolder,
                         ::testing::Values(SharedFolder{"group_folder", 02770, AnotherUser::uid, 0660},
                                           SharedFolder{"group_folder_without_setgid", 0770, AnotherUser::uid, 0660},
                                           SharedFolder{"folder_open_to_all", 01777, 0, 0666}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lock file that another user cannot open (0600, as an older version made it) or can open
// for reading only (0640), in a folder shared with that user: no copy of theirs starts beside
// a copy that may hold it, and the refusal says whose file it is and what to do. A copy of the
// owner's gives the file the access of those who share the folder; from then on either user's
// copy takes it, each refused while the other holds it, on a file server as on a local disk.
TEST(InstanceLockTest, AnOwnersCopyOpensItsOldLockFileToThoseWhoShareTheFolder)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    struct Case {
        const char* label;
        mode_t folder_mode;
        gid_t folder_group;
        mode_t old_mode;
        std::string (*refusal)(const std::filesystem::path& file);
        mode_t widened;
    };
    const auto ask = [] {
        return std::string("; chiedi all'utente root di avviare Velmora EU una volta con questa cartella dati: così il "
                           "file diventa accessibile a chi condivide la cartella");
    };
    static const auto not_opened = [](const std::filesystem::path& file) {
        return "il file di blocco " + display_path(file) + " dell'utente root non si può aprire: " + os_error_text(EACCES);
    };
    static const auto read_only = [](const std::filesystem::path& file) {
        return "impossibile bloccare il file di blocco " + display_path(file) +
               " dell'utente root, aperto in sola lettura: " + os_error_text(EBADF);
    };
    const Case cases[] = {
        {"0600 in a folder open to all", 01777, 0, 0600, +not_opened, 0666},
        {"0600 in a group folder", 02770, AnotherUser::uid, 0600, +not_opened, 0660},
        {"0640 in a group folder on a file server", 02770, AnotherUser::uid, 0640, +read_only, 0660},
    };
    const LockFileCall call(flock_on_a_file_server);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
        const auto folder = temp / "condivisa";
        const auto file = folder / InstanceLock::file_name;
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), 0, c.folder_group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        velmora::testing::write_file(file, "");
        ASSERT_EQ(::chmod(file.c_str(), c.old_mode), 0);
        const auto acquire_there = [&] {
            static InstanceLock kept;  // held until the other user's process ends
            kept = InstanceLock::acquire(folder);
            return kept.state() == InstanceLock::State::held;
        };
        const AnotherUser refused([&] {
            const auto lock = InstanceLock::acquire(folder);
            return lock.state() == InstanceLock::State::unavailable && lock.error() == c.refusal(file) + ask();
        });
        EXPECT_TRUE(refused.held());

        auto mine = InstanceLock::acquire(folder);
        ASSERT_EQ(mine.state(), InstanceLock::State::held) << mine.error();
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.widened);
        EXPECT_EQ(st.st_gid, c.folder_group);
        EXPECT_FALSE(AnotherUser(acquire_there).held());
        mine = InstanceLock();
        AnotherUser theirs(acquire_there);
        ASSERT_TRUE(theirs.held());
        EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    }
}

// The lock file's flock fails: only a file system without locks leaves the folder held
// without it, and says so; any other failure refuses the lock with the system's reason.
TEST(InstanceLockTest, OnlyAFileSystemWithoutLocksLeavesTheLockFileUnheld)
{
    struct Case {
        const char* label;
        int error;
        InstanceLock::LockFile outcome;
    };
    const Case cases[] = {{"no locks", ENOLCK, InstanceLock::LockFile::no_file_locks},
                          {"not supported", EOPNOTSUPP, InstanceLock::LockFile::no_file_locks},
                          {"a descriptor refused", EBADF, InstanceLock::LockFile::refused},
                          {"a failing disk", EIO, InstanceLock::LockFile::refused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        const auto folder = temp / "dati";
        const auto file = folder / InstanceLock::file_name;
        std::filesystem::create_directories(folder);
        const LockFileCall call([&](int, int) {
            errno = c.error;
            return -1;
        });
        auto lock = InstanceLock::acquire(folder);
        EXPECT_EQ(lock.lock_file(), c.outcome);
        EXPECT_EQ(lock.state(), InstanceLock::state_of(c.outcome));
        EXPECT_EQ(lock.error(), c.outcome == InstanceLock::LockFile::refused
                                    ? "impossibile bloccare il file di blocco " + display_path(file) + ": " + os_error_text(c.error)
                                    : "il file system della cartella dati non permette di bloccare il file di blocco " +
                                          display_path(file) +
                                          ": una copia di un altro utente o di un altro computer non è tenuta fuori");
        if (lock.state() == InstanceLock::State::held) {
            EXPECT_EQ(lock.follow(), InstanceLock::State::held);
            EXPECT_EQ(lock.lock_file(), c.outcome);
        }
    }
}

// A link at the lock file's name, made by another user in a folder open to all, to a file of
// the user's own: the lock takes the file but never changes its mode. The user's own lock file
// in a folder nobody else writes is closed to others, who share nothing there.
TEST(InstanceLockTest, AModeIsChangedOnlyWhereNobodyElseCouldHaveLinkedTheFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const auto own = temp / "propria";
    const auto shared = temp / "condivisa";
    std::filesystem::create_directories(own);
    std::filesystem::create_directories(shared);
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto document = own / "documento";
    velmora::testing::write_file(document, "");
    ASSERT_EQ(::chmod(document.c_str(), 0666), 0);
    const AnotherUser other([&] { return ::link(document.c_str(), (shared / InstanceLock::file_name).c_str()) == 0; });
    ASSERT_TRUE(other.held());

    const auto lock = InstanceLock::acquire(shared);
    ASSERT_EQ(lock.state(), InstanceLock::State::held) << lock.error();
    struct stat st {};
    ASSERT_EQ(::stat(document.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);

    const auto file = own / InstanceLock::file_name;
    velmora::testing::write_file(file, "");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const auto closed = InstanceLock::acquire(own);
    ASSERT_EQ(closed.state(), InstanceLock::State::held) << closed.error();
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(InstanceLock::acquire_file_only(own).state(), InstanceLock::State::busy);
}

// XDG_RUNTIME_DIR pointed at `runtime`, given to `owner` with `mode`; unset when there is no owner.
void set_runtime_folder(velmora::testing::ScopedEnv& env, const std::filesystem::path& runtime,
                        std::optional<uid_t> owner, mode_t mode)
{
    if (owner) {
        ASSERT_EQ(::chown(runtime.c_str(), *owner, *owner), 0);
        ASSERT_EQ(::chmod(runtime.c_str(), mode), 0);
        env.set("XDG_RUNTIME_DIR", runtime.string());
    } else {
        env.unset("XDG_RUNTIME_DIR");
    }
}

// The names of the lock live in a folder of the user's own that nobody else can open, reached
// through folders nobody else can change: the home's state or cache folder, a runtime folder only
// when neither can be trusted and only when it is the user's own 0700 folder, never the temporary
// folder, whatever another user took there. Two copies still meet, also on a data folder renamed
// aside and put back, beside a lock file of another user in a folder open to all.
struct NamesFolder {
    const char* name;
    std::optional<uid_t> runtime_owner;  // none: no XDG_RUNTIME_DIR
    mode_t runtime_mode;
    uid_t state_owner;     // of the folder that holds XDG_STATE_HOME
    uid_t cache_owner;     // of the folder that holds XDG_CACHE_HOME
    const char* names_in;  // the folder given the names: "runtime", "state" or "cache"
};

class InstanceLockNames : public ::testing::TestWithParam<NamesFolder> {};

TEST_P(InstanceLockNames, OnlyInAFolderOfTheUsersOwn)
{
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folders need root";
    TempDir temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const auto runtime = temp / "runtime";
    const auto temporary = temp / "tmp";
    const auto state_parent = temp / "stato";
    const auto state = state_parent / "state";
    const auto cache_parent = temp / "deposito";
    const auto cache = cache_parent / "cache";
    for (const auto& made : {runtime, temporary, state_parent, cache_parent}) std::filesystem::create_directories(made);
    ASSERT_EQ(::chmod(temporary.c_str(), 01777), 0);
    ASSERT_EQ(::chown(state_parent.c_str(), GetParam().state_owner, GetParam().state_owner), 0);
    ASSERT_EQ(::chmod(state_parent.c_str(), 0755), 0);
    ASSERT_EQ(::chown(cache_parent.c_str(), GetParam().cache_owner, GetParam().cache_owner), 0);
    ASSERT_EQ(::chmod(cache_parent.c_str(), 0755), 0);
    velmora::testing::ScopedEnv env;
    env.set("TMPDIR", temporary.string()).set("XDG_STATE_HOME", state.string()).set("XDG_CACHE_HOME", cache.string());
    ASSERT_NO_FATAL_FAILURE(set_runtime_folder(env, runtime, GetParam().runtime_owner, GetParam().runtime_mode));

    // Another user took every name the temporary folder could give, and put a lock file of
    // its own into the shared data folder.
    const auto parent = temp / "genitore";
    const auto folder = parent / "dati";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const std::string name = "velmora-eu-" + std::to_string(::geteuid());
    const AnotherUser other([&] {
        bool made = ::mkdir((temporary / name).c_str(), 0777) == 0;
        for (int i = 1; i < 8; ++i) {
            made = made && ::mkdir((temporary / (name + "-" + std::to_string(i))).c_str(), 0777) == 0;
        }
        const int fd = ::open((folder / InstanceLock::file_name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
        return made && fd >= 0 && ::close(fd) == 0;
    });
    ASSERT_TRUE(other.held());

    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    EXPECT_FALSE(first.without_private_names());
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    // The folder renamed aside and put back: only the names meet the copy that holds the path.
    std::filesystem::rename(folder, parent / "vecchia");
    std::filesystem::create_directories(folder);
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);

    const std::map<std::string, std::filesystem::path> places{
        {"runtime", runtime / "velmora-eu"}, {"state", state / "velmora-eu"}, {"cache", cache / "velmora-eu"}};
    for (const auto& [place, names] : places) {
        const bool used = std::filesystem::exists(names) && !std::filesystem::is_empty(names);
        EXPECT_EQ(used, place == GetParam().names_in) << place;
        struct stat st {};
        if (used) {
            ASSERT_EQ(::stat(names.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << place;
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(temporary)) {
        EXPECT_TRUE(std::filesystem::is_empty(entry.path())) << entry.path();
    }
    first = InstanceLock();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::held);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstanceLockNames,
    ::testing::Values(NamesFolder{"runtime_folder_of_the_user", 0, 0700, 0, 0, "state"},
                      NamesFolder{"no_runtime_folder", std::nullopt, 0, 0, 0, "state"},
                      NamesFolder{"state_folder_under_a_folder_of_another_user", std::nullopt, 0, AnotherUser::uid,
                                  0, "cache"},
                      NamesFolder{"only_the_runtime_folder_of_the_user", 0, 0700, AnotherUser::uid,
                                  AnotherUser::uid, "runtime"}),
    [](const auto& info) { return std::string(info.param.name); });

// No folder of the user's own can be trusted with the names (a runtime folder that is not the
// user's own 0700 folder is none): the lock says so, and the lock file alone still keeps a
// second copy out.
TEST(InstanceLockTest, WithoutAPrivateFolderTheLockFileAloneKeepsCopiesApart)
{
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folders need root";
    struct Runtime {
        const char* label;
        std::optional<uid_t> owner;  // none: no XDG_RUNTIME_DIR
        mode_t mode;
    };
    const Runtime runtimes[] = {{"no runtime folder", std::nullopt, 0},
                                {"another user's runtime folder", AnotherUser::uid, 0700},
                                {"a runtime folder open to others", 0, 0777},
                                {"a runtime folder readable by others", 0, 0755}};
    for (const Runtime& r : runtimes) {
        SCOPED_TRACE(r.label);
        TempDir temp;
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
        const auto theirs = temp / "altrui";
        const auto runtime = temp / "runtime";
        std::filesystem::create_directories(theirs);
        std::filesystem::create_directories(runtime);
        ASSERT_EQ(::chown(theirs.c_str(), AnotherUser::uid, AnotherUser::uid), 0);
        velmora::testing::ScopedEnv env;
        env.set("XDG_STATE_HOME", (theirs / "state").string()).set("XDG_CACHE_HOME", (theirs / "cache").string());
        ASSERT_NO_FATAL_FAILURE(set_runtime_folder(env, runtime, r.owner, r.mode));
        const auto folder = temp / "dati";
        std::filesystem::create_directories(folder);

        auto first = InstanceLock::acquire(folder);
        ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
        EXPECT_TRUE(first.without_private_names());
        EXPECT_FALSE(std::filesystem::exists(runtime / "velmora-eu"));
        EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
        first = InstanceLock();
        EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::held);
    }
}

// A copy of a desktop session, which has a runtime folder, and one started by cron or su, which
// has none, keep their names in the same place: they meet also on a data folder renamed aside
// and put back, where the lock file no longer does.
TEST(InstanceLockTest, CopiesWithAndWithoutARuntimeFolderMeet)
{
    for (const bool first_has_runtime : {true, false}) {
        SCOPED_TRACE(first_has_runtime ? "runtime folder first" : "runtime folder second");
        TempDir temp;
        const auto runtime = temp / "runtime";
        std::filesystem::create_directories(runtime);
        ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
        velmora::testing::ScopedEnv env;
        env.set("XDG_STATE_HOME", (temp / "state").string()).set("XDG_CACHE_HOME", (temp / "cache").string());
        const auto with_runtime = [&](bool has) {
            if (has) {
                env.set("XDG_RUNTIME_DIR", runtime.string());
            } else {
                env.unset("XDG_RUNTIME_DIR");
            }
        };
        const auto folder = temp / "dati";
        std::filesystem::create_directories(folder);

        with_runtime(first_has_runtime);
        auto first = InstanceLock::acquire(folder);
        ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
        std::filesystem::rename(folder, temp / "vecchia");
        std::filesystem::create_directories(folder);
        with_runtime(!first_has_runtime);
        EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    }
}
#endif

#ifdef _WIN32
// A program that reads the lock file sharing reading only (a backup, sync or virus scanner)
// keeps it from being opened for writing: it is held all the same, so a copy on another
// machine is refused while the reader has it and after.
TEST(InstanceLockTest, AReaderOfTheLockFileLeavesItHeld)
{
    TempDir temp;
    const auto folder = temp / "dati";
    std::filesystem::create_directories(folder);
    velmora::testing::write_file(folder / InstanceLock::file_name, "");
    velmora::testing::HeldOpen reader(folder / InstanceLock::file_name, FILE_SHARE_READ);
    ASSERT_TRUE(reader.held());
    auto here = InstanceLock::acquire(folder);
    ASSERT_EQ(here.state(), InstanceLock::State::held) << here.error();
    EXPECT_EQ(InstanceLock::acquire_file_only(folder).state(), InstanceLock::State::busy);
    reader.let_go();
    EXPECT_EQ(here.follow(), InstanceLock::State::held) << here.error();
    EXPECT_EQ(InstanceLock::acquire_file_only(folder).state(), InstanceLock::State::busy);
}

// A data folder the user cannot write (the probe stands in for its refusals: wine run by root
// writes anyway): with no lock file there the copy starts, as nothing there can be overwritten
// either, and a second copy is still refused; a lock file there that cannot be opened at all
// leaves the lock untaken, and is named.
TEST(InstanceLockTest, ALockFileThatCannotBeMadeLeavesTheLockHeldOneThatCannotBeOpenedDoesNot)
{
    struct Case {
        const char* label;
        bool file_there;
        InstanceLock::State state;
    };
    const Case cases[] = {{"no lock file", false, InstanceLock::State::held},
                          {"a lock file that cannot be opened", true, InstanceLock::State::unavailable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        const auto folder = temp / "dati";
        const auto file = folder / InstanceLock::file_name;
        std::filesystem::create_directories(folder);
        if (c.file_there) velmora::testing::write_file(file, "");
        // Writing refused, and with a file there reading too.
        const auto refused = [&](const std::wstring&, DWORD access) -> DWORD {
            return c.file_there || (access & GENERIC_WRITE) != 0 ? ERROR_ACCESS_DENIED : 0;
        };
        windows::set_lock_file_probe({refused, {}});
        auto lock = InstanceLock::acquire(folder);
        const auto second = InstanceLock::acquire(folder);
        const auto follows = lock.follow();
        windows::set_lock_file_probe({});
        EXPECT_EQ(lock.state(), c.state) << lock.error();
        if (c.state == InstanceLock::State::held) {
            EXPECT_EQ(second.state(), InstanceLock::State::busy);
            EXPECT_EQ(follows, InstanceLock::State::held) << lock.error();
            EXPECT_FALSE(std::filesystem::exists(file));
        } else {
            EXPECT_EQ(lock.error(), "impossibile aprire il file di blocco " + display_path(file) + ": " +
                                        os_error_text(windows::windows_error(ERROR_ACCESS_DENIED)));
        }
    }
}

// The lock file deleted while the copy runs, on a file system that keeps the name, refusing
// every opening, until the copy lets go (the probe stands in for what such a system says):
// the copy keeps saving. A name refused while the file held is not being deleted is not taken
// for it.
TEST(InstanceLockTest, ALockFileWhoseDeletionIsPendingIsStillHeld)
{
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "deletion pending" : "no deletion pending");
        TempDir temp;
        const auto folder = temp / "dati";
        std::filesystem::create_directories(folder);
        auto lock = InstanceLock::acquire(folder);
        ASSERT_EQ(lock.state(), InstanceLock::State::held) << lock.error();
        windows::set_lock_file_probe({[](const std::wstring&, DWORD) -> DWORD { return ERROR_ACCESS_DENIED; },
                                      [&] { return pending; }});
        const auto follows = lock.follow();
        windows::set_lock_file_probe({});
        EXPECT_EQ(follows, pending ? InstanceLock::State::held : InstanceLock::State::unavailable) << lock.error();
    }
}

// Another copy meets a lock file whose deletion is pending (the probe stands in for what the
// system says of it: wine never keeps such a name): while it lasts the lock is not taken and
// the refusal says what it is; when it ends between the copy's two openings, the file is made
// anew and held, rather than taken for one that cannot be made.
TEST(InstanceLockTest, ALockFileWhoseDeletionIsPendingIsNamedOrMadeAgain)
{
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "ends between the openings" : "still pending");
        TempDir temp;
        const auto folder = temp / "dati";
        const auto file = folder / InstanceLock::file_name;
        std::filesystem::create_directories(folder);
        int openings = 0;
        windows::set_lock_file_probe({[&](const std::wstring&, DWORD) -> DWORD {
                                          ++openings;
                                          return !ends || openings == 1 ? ERROR_DELETE_PENDING : 0;
                                      },
                                      {}});
        auto lock = InstanceLock::acquire(folder);
        windows::set_lock_file_probe({});
        if (ends) {
            ASSERT_EQ(lock.state(), InstanceLock::State::held) << lock.error();
            EXPECT_EQ(lock.lock_file(), InstanceLock::LockFile::held);
            EXPECT_TRUE(std::filesystem::is_regular_file(file));
            EXPECT_EQ(InstanceLock::acquire_file_only(folder).state(), InstanceLock::State::busy);
        } else {
            EXPECT_EQ(lock.state(), InstanceLock::State::unavailable);
            EXPECT_EQ(lock.error(), "il file di blocco " + display_path(file) +
                                        " è stato eliminato ma è ancora aperto da un altro programma, forse un'altra "
                                        "copia di Velmora EU: sparisce quando quel programma lo chiude, poi riprova");
        }
    }
}

// A lock file that cannot be held at all: the lock is not taken, rather than held without
// what a copy on another machine meets; a copy that could not reach the folder at its start
// meets the same once it is there.
TEST(InstanceLockTest, ALockFileThatCannotBeHeldIsNeverPassedOver)
{
    struct Case {
        const char* label;
        bool folder_at_its_name;
        const char* error;
    };
    const Case cases[] = {{"held without sharing", false, " è aperto da un altro programma che non lo condivide: "},
                          {"a folder at its name", true, " non è un file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        std::optional<velmora::testing::HeldOpen> holders[2];
        const auto obstruct = [&](const std::filesystem::path& folder, std::optional<velmora::testing::HeldOpen>& holder) {
            const auto file = folder / InstanceLock::file_name;
            std::filesystem::create_directories(folder);
            if (c.folder_at_its_name) {
                std::filesystem::create_directories(file);
            } else {
                velmora::testing::write_file(file, "");
                holder.emplace(file);
                ASSERT_TRUE(holder->held());
            }
        };
        ASSERT_NO_FATAL_FAILURE(obstruct(temp / "dati", holders[0]));
        const auto refused = InstanceLock::acquire(temp / "dati");
        EXPECT_EQ(refused.state(), InstanceLock::State::unavailable);
        EXPECT_NE(refused.error().find(c.error), std::string::npos) << refused.error();

        auto early = InstanceLock::acquire(temp / "fatta-dopo");
        ASSERT_EQ(early.state(), InstanceLock::State::held) << early.error();
        ASSERT_NO_FATAL_FAILURE(obstruct(temp / "fatta-dopo", holders[1]));
        EXPECT_EQ(early.follow(), InstanceLock::State::unavailable);
        EXPECT_NE(early.error().find(c.error), std::string::npos) << early.error();
    }
}

// A data folder that cannot be made (its drive is not there): the lock needs nothing inside
// it, so it is taken all the same, and a second copy is refused.
TEST(InstanceLockTest, AFolderThatCannotBeMadeIsLockedAllTheSame)
{
    const wchar_t letter = velmora::testing::missing_drive_letter();
    ASSERT_NE(letter, 0);
    const std::filesystem::path folder = std::wstring(1, letter) + L":\\AppData\\eu.quintavo.velmora\\velmora-eu";
    const auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    EXPECT_EQ(InstanceLock::acquire(folder / "").state(), InstanceLock::State::busy);
}
#endif

}  // namespace
}  // namespace velmora::platform
