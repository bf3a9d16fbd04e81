#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include "support/system_differences.h"
#include "support/test_files.h"
#include "support/windows_files.h"

#ifdef _WIN32
#include <windows.h>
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

// What another program leaves inside the data folder under the name a lock file would have,
// a folder or a file it holds open without sharing (a backup tool), never keeps the lock from
// being taken; a second copy on the folder, reached by another spelling, is still refused.
TEST(InstanceLockTest, NothingInsideTheFolderStopsTheLock)
{
    TempDir temp;
    const auto folder = temp / "dati";
    std::filesystem::create_directories(folder / "velmora-eu.lock");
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

#ifdef _WIN32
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
