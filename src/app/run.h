#pragma once

// The application's start-up and event loop.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace velmora::app {

class QtWindow;

// The text that opens every message of a start-up that could not be completed.
inline constexpr const char* startup_failure_text = "errore durante l'avvio di Velmora EU";

struct RunFailure {
    enum class Kind {
        platform,           // the GUI platform or the window failed
        already_running,    // the one-copy lock (or the register file) is held elsewhere; the register was not touched
        no_private_folder,  // no data folder of the user's alone could be had; no register was read or written
        exit_save,          // the last save of unsaved changes at exit failed
    };
    Kind kind = Kind::platform;
    std::string message;
};

struct RunOptions {
    // Called once the window is shown, before the event loop runs (in-process tests and the
    // start-up probe act on the window from here).
    std::function<void(QtWindow&)> after_show;
    // Called when the timer that sets full screen again fires, before it acts (tests close
    // the window at that moment).
    std::function<void(QtWindow&)> before_full_screen_again;
};

// Start-up, the window, the timers and the event loop until "Esci" or the window closes.
// Creates the GUI platform unless the process already has one; of the command line it
// passes on only the program name (the application has no options).
std::optional<RunFailure> run(int& argc, char** argv, const RunOptions& options = {});

// The line `main` writes on standard error for a failure, without its line break.
std::string failure_line(const RunFailure& failure);

// Whether `failure` is a start refused before any window was made, which `main` also shows
// in a window of its own: whoever started the copy from a desktop reads no standard error.
bool refused_before_the_window(const RunFailure& failure);

// What `main` does with the outcome: writes the message of a failure on `err` and gives the
// process's exit code (0 on success).
int exit_code_for(const std::optional<RunFailure>& failure, std::ostream& err);

}  // namespace velmora::app
