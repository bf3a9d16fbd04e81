#pragma once

// Where the main window goes when it leaves full screen: on the screen, whole where it fits.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWindow;

namespace velmora::app {

// The window's inner geometry out of full screen. `current` is where the window would be;
// the result keeps it where its frame fits inside `available` (the screen less its panels),
// and otherwise makes it smaller, down to `minimum`, and moves it the least that brings it
// inside. Where even the minimum does not fit with its frame, the content stays on the
// screen and the frame gives way, the title bar last.
QRect restored_geometry(const QRect& available, const QMargins& frame, const QRect& current, const QSize& minimum);

// Before the window is first shown: centres it on its screen at the size it has (its
// preferred size), within the available area. From then on, each time it leaves full screen
// (or maximised) where it does not fit with its frame, it goes back to its preferred size,
// centred, within the available area, once the window manager's frame is known.
void keep_restored_window_on_screen(QWindow& window);

}  // namespace velmora::app
