#pragma once

// The requests to end the program (POSIX: SIGTERM, SIGINT, SIGHUP; Windows: Ctrl+C, Ctrl+Break,
// the console's close, the end of the session) turned into something the event loop waits on,
// so the run ends the way the user's own "Esci" does, with the save at exit, instead of the
// process dying at once with unsaved changes.

#include <string>

namespace velmora::platform {

class StopSignals {
public:
    // Installs the handlers (one object at a time). A signal that is ignored when this is
    // made (SIGHUP under nohup) stays ignored. When that cannot be done, fd() is -1, event()
    // is null, error() says why and the requests keep what they did before.
    StopSignals();
    // Gives the requests back what they did before. On Windows it also lets a close of the
    // console or an end of the session go on, which waits for this: the system ends the
    // process as soon as its handler returns, so the handler waits until the run, its save
    // at exit included, is over (at most a few seconds).
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // POSIX: a descriptor that is readable once a stop has come (also one that came before the
    // loop ran), for a socket notifier. -1 on Windows.
    int fd() const { return read_fd_; }
    // Windows: an event (a HANDLE) that is signalled once a stop has come, and not before, for
    // an event notifier. Null elsewhere.
    void* event() const { return event_; }
    const std::string& error() const { return error_; }
    // Takes the stops that came: empties the pipe, resets the event.
    void drain() const;

private:
    int read_fd_ = -1;
    void* event_ = nullptr;
    bool installed_ = false;
    std::string error_;
};

}  // namespace velmora::platform
