#include "platform/heap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmora::platform {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

constexpr std::uintptr_t large_page = std::uintptr_t{2} << 20;
constexpr int default_top_pad = 128 * 1024;  // glibc's own

}  // namespace

HeapRoom::HeapRoom(std::size_t bytes)
{
    // Below a few large pages the advice buys nothing.
    if (bytes < 4 * large_page) return;
    active_ = true;
    // While the pad is this large, the heap grows by the whole room at once and a free never
    // gives the room back. Blocks below the size that malloc maps on its own are taken from
    // the top until it has to grow; freed at once, they leave the grown top free. (Setting the
    // pad also keeps malloc's own mapping threshold at its default for the rest of the run.)
    mallopt(M_TOP_PAD, static_cast<int>(bytes < (std::size_t{1} << 30) ? bytes : (std::size_t{1} << 30)));
    constexpr int max_blocks = 512;
    void* blocks[max_blocks];
    int taken = 0;
    const void* start = ::sbrk(0);
    while (taken < max_blocks && ::sbrk(0) == start) {
        void* volatile block = std::malloc(60 * 1024);  // volatile: the call must be made
        if (block == nullptr) break;
        blocks[taken++] = block;
    }
    while (taken > 0) std::free(blocks[--taken]);

    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const std::size_t free_top = mallinfo2().keepcost;
    if (free_top > end) return;
    const std::uintptr_t first = (end - free_top + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t last = end & ~(large_page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

HeapRoom::~HeapRoom()
{
    if (active_) mallopt(M_TOP_PAD, default_top_pad);
}

// One heap for every thread started after this, the toolkit's too: glibc would give each a
// heap of its own, grown in separate mappings that the room never reaches. Threads may now
// wait on each other's allocations; the start, whose load runs beside the toolkit's own
// start, measured no slower for it.
void share_main_heap() { mallopt(M_ARENA_MAX, 1); }

#else

HeapRoom::HeapRoom(std::size_t) {}
HeapRoom::~HeapRoom() = default;
void share_main_heap() {}

#endif

}  // namespace velmora::platform
