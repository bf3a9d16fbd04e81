#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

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

}  // namespace
}  // namespace velmora::platform
