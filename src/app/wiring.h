#pragma once

// The handlers the shell installs on the window's callbacks. Written against the abstract
// Window: every handler holds it weakly and does nothing once it is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "compliance/register/session.h"
#include "compliance/window/window.h"

namespace velmora::app {

// navigate: closes the saved-file panel and shows the page (no range check).
void go_to_page(Window* window, std::int32_t page);

// quit: asks the running event loop to end; nothing when no GUI platform exists.
void exit_app();

// Installs on the link callback of `key` (one of the nine link keys, exact and case-sensitive)
// a handler that opens `address`, replacing any earlier one; any other key installs nothing.
void bind_link(const std::shared_ptr<Window>& window, std::string_view key, std::string address);

// The 18 callback handlers, then the nine link keys with their addresses.
void install_handlers(const std::shared_ptr<Window>& window, const std::shared_ptr<Session>& session);

// The action of the 2.5 s inbox timer.
std::function<void()> inbox_timer_action(std::weak_ptr<Window> window, std::shared_ptr<Session> session);

}  // namespace velmora::app
