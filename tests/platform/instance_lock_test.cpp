#include "platform/instance_lock.h"

#include <gtest/gtest.h>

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
