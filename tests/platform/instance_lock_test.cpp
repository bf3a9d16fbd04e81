#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/system_differences.h"
#include "support/test_files.h"
#include "support/windows_files.h"

#ifdef _WIN32
#include <windows.h>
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
// A process of another local user (nobody), started by a test run as root, that does what
// `hold` says as that user and keeps it until the end of the scope.
class AnotherUser {
public:
    static constexpr uid_t uid = 65534;

    explicit AnotherUser(const std::function<bool()>& hold)
    {
        int ready[2];
        int done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            const bool held = ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0 && hold();
            const char answer = held ? '1' : '0';
            (void)!::write(ready[1], &answer, 1);
            char ignored;
            (void)!::read(done[0], &ignored, 1);  // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char answer = '0';
        held_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~AnotherUser()
    {
        if (done_ >= 0) ::close(done_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    AnotherUser(const AnotherUser&) = delete;
    AnotherUser& operator=(const AnotherUser&) = delete;

    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool held_ = false;
};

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

// What another local user can reach of the user's data folder, held by that user while a copy
// starts: the copy starts all the same, a second copy of the user is still refused, and a lock
// file of that user's own is left alone and named.
struct HeldByAnotherUser {
    const char* name;
    mode_t folder_mode;  // of the data folder, or 0 when it is not there
    std::function<bool(const std::filesystem::path& folder)> hold;
    bool lock_file_passed_over;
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
    if (GetParam().lock_file_passed_over) {
        EXPECT_EQ(first.passed_over(), std::optional(folder / InstanceLock::file_name));
        struct stat file {};
        ASSERT_EQ(::stat((folder / InstanceLock::file_name).c_str(), &file), 0);
        EXPECT_EQ(file.st_uid, AnotherUser::uid);
        EXPECT_EQ(file.st_mode & 07777, 0644u);
    } else {
        EXPECT_EQ(first.passed_over(), std::nullopt);
    }
    first = InstanceLock();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::held);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, InstanceLockAgainstAnotherUser,
    ::testing::Values(
        HeldByAnotherUser{"queue_of_the_folders_socket_name_filled", 0700, fill_the_queue_of_the_folders_socket_name, false},
        HeldByAnotherUser{"data_folder_open_to_others_flocked", 0755,
                          [](const auto& folder) { return flock_path(folder, O_RDONLY | O_DIRECTORY); }, false},
        HeldByAnotherUser{"own_lock_file_in_a_shared_data_folder", 01777,
                          [](const auto& folder) {
                              return flock_path(folder / InstanceLock::file_name, O_RDWR | O_CREAT | O_EXCL) &&
                                     ::chmod((folder / InstanceLock::file_name).c_str(), 0644) == 0;
                          },
                          true},
        HeldByAnotherUser{"folder_above_a_missing_data_folder_flocked", 0,
                          [](const auto& folder) { return flock_path(folder.parent_path(), O_RDONLY | O_DIRECTORY); },
                          false}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's own lock file that others could open (left by an older copy, or copied back):
// others lose that right before it is locked, so that they cannot hold it in the user's place.
TEST(InstanceLockTest, TheUsersLockFileIsClosedToOthersBeforeItIsLocked)
{
    TempDir temp;
    const auto folder = temp / "dati";
    const auto file = folder / InstanceLock::file_name;
    std::filesystem::create_directories(folder);
    velmora::testing::write_file(file, "");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const auto lock = InstanceLock::acquire(folder);
    ASSERT_EQ(lock.state(), InstanceLock::State::held) << lock.error();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(InstanceLock::acquire_file_only(folder).state(), InstanceLock::State::busy);
}

// The names of the lock live in a folder of the user's own that nobody else can open: a
// runtime folder of another user, or one open to others, is not used, nor a folder of
// another user at the name the temporary folder would give. Two copies still meet.
struct NamesFolder {
    const char* name;
    uid_t runtime_owner;
    mode_t runtime_mode;
    bool fallback_taken_by_another_user;
};

class InstanceLockNames : public ::testing::TestWithParam<NamesFolder> {};

TEST_P(InstanceLockNames, OnlyInAFolderOfTheUsersOwn)
{
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folders need root";
    TempDir temp;
    const auto runtime = temp / "runtime";
    const auto temporary = temp / "tmp";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(temporary);
    ASSERT_EQ(::chown(runtime.c_str(), GetParam().runtime_owner, GetParam().runtime_owner), 0);
    ASSERT_EQ(::chmod(runtime.c_str(), GetParam().runtime_mode), 0);
    ASSERT_EQ(::chmod(temporary.c_str(), 01777), 0);
    const auto taken = temporary / ("velmora-eu-" + std::to_string(::geteuid()));
    if (GetParam().fallback_taken_by_another_user) {
        std::filesystem::create_directories(taken);
        ASSERT_EQ(::chown(taken.c_str(), AnotherUser::uid, AnotherUser::uid), 0);
        ASSERT_EQ(::chmod(taken.c_str(), 0777), 0);
    }
    velmora::testing::ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", runtime.string()).set("TMPDIR", temporary.string());

    const auto parent = temp / "genitore";
    const auto folder = parent / "dati";
    std::filesystem::create_directories(folder);
    auto first = InstanceLock::acquire(folder);
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    // The folder renamed aside and put back: only the names meet the copy that holds the path.
    std::filesystem::rename(folder, parent / "vecchia");
    std::filesystem::create_directories(folder);
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::busy);
    EXPECT_TRUE(std::filesystem::is_empty(runtime));
    if (GetParam().fallback_taken_by_another_user) {
        EXPECT_TRUE(std::filesystem::is_empty(taken));
    }
    first = InstanceLock();
    EXPECT_EQ(InstanceLock::acquire(folder).state(), InstanceLock::State::held);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstanceLockNames,
    ::testing::Values(NamesFolder{"runtime_folder_of_another_user", AnotherUser::uid, 0700, false},
                      NamesFolder{"runtime_folder_open_to_others", 0, 0777, false},
                      NamesFolder{"runtime_folder_open_to_others_and_the_fallback_taken", 0, 0755, true}),
    [](const auto& info) { return std::string(info.param.name); });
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
                          {"a folder at its name", true, "impossibile aprire il file di blocco "}};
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
