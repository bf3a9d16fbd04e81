#pragma once

// The small window with which a copy that refused to start, or saved its records beside the
// register at exit, tells whoever started it (from a desktop nobody reads standard error);
// and with which a copy asks before closing when its records could be saved nowhere.

#include <functional>
#include <string>

class QQuickWindow;

namespace velmora::app {

struct RefusalOptions {
    // Called once the window is shown (tests read it and press "OK" from here).
    std::function<void(QQuickWindow&)> after_show;
};

// Shows `text` and an "OK" button, and returns when the window is closed. Creates the GUI
// platform unless the process already has one. Without a display it shows nothing and
// returns at once: when no platform can be created, or the platform draws for nobody
// (offscreen, minimal) and no caller acts on the window.
// Of the command line it passes on only the program name, as `run` does.
void show_refusal(int& argc, char** argv, const std::string& text, const RefusalOptions& options = {});

// The same window asking, in a running application, whether to close: `text` with "Non
// chiudere" (also Return and Escape) and "Chiudi senza salvare". True when the user chose to
// close, or when nobody can answer (no display, as for show_refusal).
bool ask_to_close(const std::string& text, const RefusalOptions& options = {});

}  // namespace velmora::app
