#include "platform/stop_signals.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace velmora::platform {
namespace {

#ifndef _WIN32
bool pending(const StopSignals& signals)
{
    pollfd p{signals.fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// Runs `body` in a child process with SIGHUP as given; the child's exit code is its verdict
// (0 for success, else the number of the check that failed).
int in_child(void (*sighup)(int), int (*body)())
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGHUP, sighup);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Under nohup SIGHUP is ignored from the start: it stays so, the other stop signals still
// reach the loop, and SIGHUP is still ignored once the signals are given back.
TEST(StopSignalsTest, ASignalIgnoredAtStartStaysIgnored)
{
    EXPECT_EQ(in_child(SIG_IGN,
                       [] {
                           {
                               const StopSignals signals;
                               if (signals.fd() < 0) return 1;
                               std::raise(SIGHUP);
                               if (pending(signals)) return 2;
                               std::raise(SIGTERM);
                               if (!pending(signals)) return 3;
                               signals.drain();
                           }
                           struct sigaction now {};
                           ::sigaction(SIGHUP, nullptr, &now);
                           return now.sa_handler == SIG_IGN ? 0 : 4;
                       }),
              0);
}

// A plain start: SIGHUP ends the run through the loop as the other stop signals do.
TEST(StopSignalsTest, APlainStartStopsOnSighup)
{
    EXPECT_EQ(in_child(SIG_DFL,
                       [] {
                           const StopSignals signals;
                           if (signals.fd() < 0) return 1;
                           std::raise(SIGHUP);
                           return pending(signals) ? 0 : 2;
                       }),
              0);
}
#endif

}  // namespace
}  // namespace velmora::platform
