// The register read on a thread of its own, as start-up reads it, takes no more page faults
// than read on the main thread: the heap's preparation reaches the memory its records take.
// Alone in its program: which heap a thread gets is settled by the threads started before it.

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/resource.h>
#endif

#include "compliance/register/register_file.h"
#include "platform/helper_thread.h"
#include "support/sample_registers.h"
#include "support/test_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Guided checks in the fixture: a register file of some 20 MB, large enough for the heap to
// be prepared, small enough to read in a moment.
constexpr int checks = 2500;

#ifdef __linux__
long minor_faults_of_this_thread()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The page faults of one load of the register on the calling thread; the records are let go
// after the count.
long load_faults(const fs::path& data_dir)
{
    const long before = minor_faults_of_this_thread();
    const RegisterLoad load = load_register(data_dir);
    const long faults = minor_faults_of_this_thread() - before;
    EXPECT_EQ(load.which, RegisterLoadCase::loaded) << load.detail;
    EXPECT_EQ(load.state.assessments.size(), static_cast<std::size_t>(checks));
    return faults;
}
#endif

TEST(LoadThreadHeapTest, RegisterReadOnAThreadTakesTheFaultsOfTheMainThread)
{
#ifndef __linux__
    GTEST_SKIP() << "page faults per thread are counted on Linux only";
#else
    testing::TempDir temp;
    // Saving starts the serialiser's thread: a thread before the load's, as in a running
    // application.
    ASSERT_FALSE(save_state(temp.path(), testing::full_register(checks)));
    ASSERT_GT(fs::file_size(register_path(temp.path())), std::uintmax_t{16} << 20);

    long on_thread = 0;
    auto load_on_thread = [&] { on_thread = load_faults(temp.path()); };
    {
        auto thread = platform::start_helper_thread(load_on_thread);
        ASSERT_TRUE(thread);
    }
    const long on_main = load_faults(temp.path());
    // A heap of the thread's own takes a fault per 4 KiB of records, near seven thousand here;
    // the prepared heap a few hundred. Without large pages at all both take the former.
    EXPECT_LT(on_thread, 2 * on_main + 1500) << "main thread: " << on_main;
#endif
}

}  // namespace
}  // namespace velmora
