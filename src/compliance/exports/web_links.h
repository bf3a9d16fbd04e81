#pragma once

// Opening an outside web page in the default browser.

#include <string>

#include "compliance/window/window.h"

namespace velmora {

// Hands the address, unchanged, to the system's URL handler without waiting;
// "Pagina aperta nel browser." or "Impossibile aprire la pagina: {}". Does nothing
// when `window` is null.
void open_link(Window* window, const std::string& address);

}  // namespace velmora
