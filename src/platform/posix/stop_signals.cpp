#include "platform/stop_signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace velmora::platform {

namespace {

constexpr std::array<int, 3> stop_signals{SIGTERM, SIGINT, SIGHUP};

// One pipe for the life of the process, never closed: a handler still running on another
// thread while the handlers are given back can never write into a reused descriptor.
struct Pipe {
    int read_fd = -1;
    int write_fd = -1;
    int error = 0;
};

const Pipe& signal_pipe()
{
    static const Pipe pipe = [] {
        Pipe p;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            p.error = errno;
        } else {
            p.read_fd = fds[0];
            p.write_fd = fds[1];
        }
        return p;
    }();
    return pipe;
}

// Set before the handlers are installed and never changed after.
volatile sig_atomic_t signal_write_fd = -1;

struct sigaction previous[stop_signals.size()];
// Which of the signals got our handler; one ignored when the program started (SIGHUP under
// nohup) keeps being ignored, as its starter asked.
bool handled[stop_signals.size()];

// Gives the first `count` signals back what they did before.
void give_back(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (handled[i]) ::sigaction(stop_signals[i], &previous[i], nullptr);
        handled[i] = false;
    }
}

extern "C" void on_stop_signal(int)
{
    // Async-signal-safe: one write, errno kept for the code that was interrupted.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a pending stop: nothing is lost by dropping this byte.
    [[maybe_unused]] const ssize_t n = ::write(signal_write_fd, &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals()
{
    const Pipe& pipe = signal_pipe();
    if (pipe.read_fd < 0) {
        error_ = os_error_text(pipe.error);
        return;
    }
    signal_write_fd = pipe.write_fd;
    read_fd_ = pipe.read_fd;
    drain();  // a stop asked of an earlier run is no stop of this one

    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < stop_signals.size(); ++i) {
        handled[i] = false;
        const bool looked = ::sigaction(stop_signals[i], nullptr, &previous[i]) == 0;
        if (looked && previous[i].sa_handler == SIG_IGN) continue;
        if (!looked || ::sigaction(stop_signals[i], &action, nullptr) != 0) {
            error_ = os_error_text(errno);
            give_back(i);
            read_fd_ = -1;
            return;
        }
        handled[i] = true;
    }
    installed_ = true;
}

StopSignals::~StopSignals()
{
    if (installed_) give_back(stop_signals.size());
}

void StopSignals::drain() const
{
    char buffer[64];
    while (read_fd_ >= 0) {
        const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

}  // namespace velmora::platform
