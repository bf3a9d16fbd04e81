#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace velmora::platform {
namespace {

using velmora::testing::TempDir;

TEST(InstanceLockTest, OneHolderPerFolderUntilItLetsGo)
{
    TempDir temp;
    const auto file = temp / "velmora-eu.lock";
    auto first = InstanceLock::acquire(file);
    ASSERT_EQ(first.state(), InstanceLock::State::held) << first.error();
    EXPECT_EQ(InstanceLock::acquire(file).state(), InstanceLock::State::busy);
    InstanceLock moved = std::move(first);
    EXPECT_EQ(InstanceLock::acquire(file).state(), InstanceLock::State::busy);
    moved = InstanceLock();
    EXPECT_EQ(InstanceLock::acquire(file).state(), InstanceLock::State::held);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(InstanceLockTest, NoFolderNoLock)
{
    TempDir temp;
    const auto lock = InstanceLock::acquire(temp / "missing" / "velmora-eu.lock");
    EXPECT_EQ(lock.state(), InstanceLock::State::unavailable);
    EXPECT_TRUE(lock.error().ends_with(")")) << lock.error();
}

}  // namespace
}  // namespace velmora::platform
