#pragma once

// The application's start-up and event loop.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

class QQuickWindow;

namespace velmora::app {

class QtWindow;

// The text that opens every message of a start-up that could not be completed.
inline constexpr const char* startup_failure_text = "errore durante l'avvio di Velmora EU";

struct RunFailure {
    enum class Kind {
        platform,           // the GUI platform or the window failed
        already_running,    // another copy holds the data folder (or the register file is held); the register was not touched
        no_private_folder,  // no data folder of the user's alone could be had; no register was read or written
        exit_save,          // the last save of unsaved changes at exit failed, and they could be saved nowhere
        exit_saved_beside,  // the last save at exit could not write the register: it went beside it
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
    // Called once the question before closing is shown (tests read it and answer it).
    std::function<void(QQuickWindow&)> on_question;
};

// Start-up, the window, the timers and the event loop until "Esci" or the window closes.
// Creates the GUI platform unless the process already has one; of the command line it
// passes on only the program name (the application has no options).
std::optional<RunFailure> run(int& argc, char** argv, const RunOptions& options = {});

// The line `main` writes on standard error for a failure, without its line break.
std::string failure_line(const RunFailure& failure);

// Whether `main` shows the failure's line in a window too: a start refused before any window was
// made, or records saved beside the register at exit (whoever started the copy from a desktop
// reads no standard error).
bool shown_in_a_window(const RunFailure& failure);

// What `main` does with the outcome: writes the message of a failure on `err` and gives the
// process's exit code (0 on success).
int exit_code_for(const std::optional<RunFailure>& failure, std::ostream& err);

}  // namespace velmora::app
