#include "platform/stop_signals.h"

#include "platform/os_error.h"
#include "platform/windows/stop_events.h"
#include "platform/windows/wide.h"

// The system runs the console handler on a thread of its own. It signals an event, which the
// event loop waits on; on the console's close and the end of the session it then waits for
// the run to be over, since the system ends the process as soon as the handler returns.

namespace velmora::platform {

namespace {

// How long a close or the end of the session waits for the save at exit. The system gives a
// console program about 5 s after a close before it ends it anyway.
constexpr DWORD save_at_exit_patience_ms = 10000;

struct Events {
    HANDLE stop = nullptr;      // manual reset: signalled from a stop until drained
    HANDLE finished = nullptr;  // manual reset: signalled while no run waits to end
    DWORD error = 0;
};

// Made once for the life of the process and never closed: a handler still running on the
// system's thread while the object goes can never signal a closed or reused handle.
const Events& events()
{
    static const Events made = [] {
        Events e;
        e.stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        e.finished = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
        if (e.stop == nullptr || e.finished == nullptr) e.error = ::GetLastError();
        return e;
    }();
    return made;
}

BOOL WINAPI on_console_event(DWORD type) { return windows::take_console_event(type) ? TRUE : FALSE; }

}  // namespace

bool windows::take_console_event(DWORD type)
{
    const Events& e = events();
    ::SetEvent(e.stop);
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        ::WaitForSingleObject(e.finished, save_at_exit_patience_ms);
    }
    // Taken: the event loop ends the run.
    return true;
}

StopSignals::StopSignals()
{
    const Events& e = events();
    if (e.error != 0) {
        error_ = os_error_text(windows::windows_error(e.error));
        return;
    }
    event_ = e.stop;
    drain();  // a stop asked of an earlier run is no stop of this one
    ::ResetEvent(e.finished);
    if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
        error_ = os_error_text(windows::last_error());
        ::SetEvent(e.finished);
        event_ = nullptr;
        return;
    }
    installed_ = true;
}

StopSignals::~StopSignals()
{
    if (!installed_) return;
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    ::SetEvent(events().finished);
}

void StopSignals::drain() const
{
    if (event_ != nullptr) ::ResetEvent(static_cast<HANDLE>(event_));
}

}  // namespace velmora::platform
