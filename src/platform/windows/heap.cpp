#include "platform/heap.h"

namespace velmora::platform {

// The Windows heap takes no such advice.
HeapRoom::HeapRoom(std::size_t) {}
HeapRoom::~HeapRoom() = default;
void share_main_heap() {}

}  // namespace velmora::platform
