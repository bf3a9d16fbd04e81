#pragma once

// The console handler of StopSignals, reachable without the console: Windows only.

#include <windows.h>

namespace velmora::platform::windows {

// What the handler does with a console event of `type` (CTRL_C_EVENT, CTRL_CLOSE_EVENT, ...):
// signals the stop event and, for a close, logoff or shutdown, waits until the StopSignals
// object has gone (the run is over) or a few seconds have passed. True: the event is taken.
bool take_console_event(DWORD type);

}  // namespace velmora::platform::windows
