#include "platform/stop_signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/stop_events.h"
#else
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace velmora::platform {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
// Whether the loop would wake now or within `wait`.
bool stop_seen(const StopSignals& stops, DWORD wait_ms = 0)
{
    return ::WaitForSingleObject(static_cast<HANDLE>(stops.event()), wait_ms) == WAIT_OBJECT_0;
}
// Ctrl+C on this process's console; a test run without one (its input from elsewhere) gets
// a console of its own first.
void ask_to_stop()
{
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        ::FreeConsole();
        ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
        ::SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl+C is not ignored
        ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    }
}
#else
bool stop_seen(const StopSignals& stops, int wait_ms = 0)
{
    pollfd readable{stops.fd(), POLLIN, 0};
    return ::poll(&readable, 1, wait_ms) == 1;
}
void ask_to_stop() { ASSERT_EQ(std::raise(SIGINT), 0); }
#endif

// What the event loop waits on is quiet until a stop (Ctrl+C; SIGINT), wakes within 2 s of one,
// is quiet again once drained, and wakes again at the next stop.
TEST(StopSignals, EachStopWakesTheLoopUntilItIsTaken)
{
    const StopSignals stops;
    ASSERT_TRUE(stops.error().empty()) << stops.error();
#ifdef _WIN32
    ASSERT_NE(stops.event(), nullptr);
    EXPECT_EQ(stops.fd(), -1);
#else
    ASSERT_GE(stops.fd(), 0);
    EXPECT_EQ(stops.event(), nullptr);
#endif
    EXPECT_FALSE(stop_seen(stops));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ask_to_stop();
        EXPECT_TRUE(stop_seen(stops, 2000));
        stops.drain();
        EXPECT_FALSE(stop_seen(stops));
    }
}

#ifdef _WIN32
// On a close of the console (and at logoff and shutdown) the system ends the process as soon
// as the handler returns: the handler holds on until the run, and its save at exit, is over.
TEST(StopSignals, ACloseWaitsForTheEndOfTheRun)
{
    std::optional<StopSignals> stops(std::in_place);
    ASSERT_TRUE(stops->error().empty()) << stops->error();
    for (const DWORD type : {DWORD{CTRL_CLOSE_EVENT}, DWORD{CTRL_SHUTDOWN_EVENT}}) {
        SCOPED_TRACE(type);
        if (!stops) stops.emplace();
        std::atomic<bool> returned{false};
        std::thread handler([&] {
            windows::take_console_event(type);
            returned = true;
        });
        EXPECT_TRUE(stop_seen(*stops, 2000));
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(returned);
        stops.reset();  // the run is over
        handler.join();
        EXPECT_TRUE(returned);
    }
    // Ctrl+C is taken at once.
    stops.emplace();
    EXPECT_TRUE(windows::take_console_event(CTRL_C_EVENT));
    EXPECT_TRUE(stop_seen(*stops));
}
#endif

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
