#pragma once

// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) turned into a byte on a
// pipe, so the event loop can end the run the way the user's own "Esci" does instead of the
// process dying at once with unsaved changes.

#include <string>

namespace velmora::platform {

class StopSignals {
public:
    // Installs the handlers (one object at a time). A signal that is ignored when this is
    // made (SIGHUP under nohup) stays ignored. When that cannot be done, fd() is -1, error()
    // says why and the signals keep what they did before.
    StopSignals();
    // Gives the signals back what they did before.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable once a signal has come (also one that came before the loop ran).
    int fd() const { return read_fd_; }
    const std::string& error() const { return error_; }
    // Empties the pipe.
    void drain() const;

private:
    int read_fd_ = -1;
    bool installed_ = false;
    std::string error_;
};

}  // namespace velmora::platform
