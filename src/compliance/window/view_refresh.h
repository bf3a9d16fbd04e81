#pragma once

// Copies the Session and its register into the window's properties.

#include <cstdint>
#include <functional>

#include "compliance/register/session.h"
#include "compliance/window/window.h"

namespace velmora {

// Writes the question properties first, then the overview properties and the report panel's
// note (whether the finished check is saved: Session::unsaved). Never fails,
// never changes the register. `now` is the clock (whole Unix seconds), replaceable in tests.
void refresh_view(Window& window, const Session& session);
void refresh_view(Window& window, const Session& session, std::uint64_t now);

}  // namespace velmora
