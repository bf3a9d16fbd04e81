#pragma once

// Preparing the heap for a burst of allocations whose size is known beforehand.

#include <cstddef>

namespace velmora::platform {

// While it lives, the heap keeps room for about `bytes` of allocations at its top, asked for in
// large pages: thousands of records allocated one after another would otherwise pay one page
// fault per 4 KiB, which costs more than reading them. Only advice: nothing fails and nothing
// is touched; where the system has no such advice it does nothing.
class HeapRoom {
public:
    explicit HeapRoom(std::size_t bytes);
    ~HeapRoom();
    HeapRoom(const HeapRoom&) = delete;
    HeapRoom& operator=(const HeapRoom&) = delete;

private:
    bool active_ = false;
};

// Threads started from now on allocate from the heap the main thread uses, which is the one
// HeapRoom prepares: a thread given a heap of its own would leave the room unused and pay a
// page fault per 4 KiB instead. Takes hold only when no other thread has started before.
// Only advice, as HeapRoom.
void share_main_heap();

}  // namespace velmora::platform
