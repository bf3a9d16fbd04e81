#include "compliance/view_refresh.h"

namespace velmora {

// Filled in with the shell; handlers may call it already.
void refresh_view(Window&, const Session&) {}
void refresh_view(Window&, const Session&, std::uint64_t) {}

}  // namespace velmora
