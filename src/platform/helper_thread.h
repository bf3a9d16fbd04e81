#pragma once

// The one way the application starts a thread of its own. The system may refuse one (a limit
// on the user's processes, a container's limit on tasks): the caller then does the work on
// its own thread, later but the same.

#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/heap.h"

namespace velmora::platform {

// A started thread, joined when it goes: whatever ends its owner's scope waits for it first.
class HelperThread {
public:
    explicit HelperThread(std::thread thread) : thread_(std::move(thread)) {}
    HelperThread(HelperThread&&) noexcept = default;
    HelperThread& operator=(HelperThread&&) = delete;
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;
    ~HelperThread() { join(); }

    void join()
    {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

// Calls `work()` on a thread of its own. Nothing when the system refuses a thread: `work` has
// not run and is left as it was, for the caller to do itself. `work` must outlive the thread.
template <class Work>
std::optional<HelperThread> start_helper_thread(Work& work)
{
    share_main_heap();
    try {
        return HelperThread(std::thread([&work] { work(); }));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

}  // namespace velmora::platform
