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
