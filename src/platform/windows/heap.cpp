#include "platform/heap.h"

namespace velmora::platform {

// The Windows heap takes no such advice.
HeapRoom::HeapRoom(std::size_t) {}
HeapRoom::~HeapRoom() = default;

}  // namespace velmora::platform
