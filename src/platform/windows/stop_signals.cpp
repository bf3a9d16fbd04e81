#include "platform/stop_signals.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/os_error.h"

// Ctrl+C, Ctrl+Break, the console's close and the end of the session come to a handler that
// the system runs on a thread of its own; a byte on a pipe tells the event loop, as on POSIX.

namespace velmora::platform {

namespace {

struct Pipe {
    int read_fd = -1;
    int write_fd = -1;
    int error = 0;
};

// One pipe for the life of the process, never closed (see the POSIX side).
const Pipe& signal_pipe()
{
    static const Pipe pipe = [] {
        Pipe p;
        int fds[2];
        if (::_pipe(fds, 256, _O_BINARY | _O_NOINHERIT) != 0) {
            p.error = errno;
        } else {
            p.read_fd = fds[0];
            p.write_fd = fds[1];
        }
        return p;
    }();
    return pipe;
}

BOOL WINAPI on_console_event(DWORD)
{
    const HANDLE out = reinterpret_cast<HANDLE>(::_get_osfhandle(signal_pipe().write_fd));
    const char byte = 1;
    DWORD written = 0;
    // A full pipe already holds a pending stop.
    DWORD queued = 0;
    if (::PeekNamedPipe(out, nullptr, 0, nullptr, &queued, nullptr) && queued > 0) return TRUE;
    ::WriteFile(out, &byte, 1, &written, nullptr);
    return TRUE;
}

}  // namespace

StopSignals::StopSignals()
{
    const Pipe& pipe = signal_pipe();
    if (pipe.read_fd < 0) {
        error_ = os_error_text(std::error_code(pipe.error, std::generic_category()));
        return;
    }
    read_fd_ = pipe.read_fd;
    drain();
    if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
        error_ = os_error_text(std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
        read_fd_ = -1;
        return;
    }
    installed_ = true;
}

StopSignals::~StopSignals()
{
    if (installed_) ::SetConsoleCtrlHandler(on_console_event, FALSE);
}

void StopSignals::drain() const
{
    if (read_fd_ < 0) return;
    const HANDLE in = reinterpret_cast<HANDLE>(::_get_osfhandle(read_fd_));
    char buffer[64];
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        DWORD got = 0;
        if (!::ReadFile(in, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) || got == 0)
            return;
    }
}

}  // namespace velmora::platform
