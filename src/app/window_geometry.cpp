#include "app/window_geometry.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace velmora::app {

namespace {

struct Span {
    int start;
    int length;
};

// One direction: the inner span within the available span, with `before` and `after` of
// frame on either side.
Span fit_span(int avail_start, int avail_length, int before, int after, int start, int length, int minimum)
{
    length = std::max(minimum, std::min(length, avail_length - before - after));
    const int free = avail_length - length;
    if (free >= before + after) {
        // The frame fits: move it the least that brings it inside.
        start = std::clamp(start, avail_start + before, avail_start + avail_length - after - length);
    } else if (free >= 0) {
        // Only the content fits: the frame before it (the title bar) keeps what is left.
        start = avail_start + std::min(before, free);
    } else {
        start = avail_start;
    }
    return {start, length};
}

// The preferred size centred in the available area, fitted there with this frame.
QRect centred(const QRect& available, const QMargins& frame, QSize preferred, QSize minimum)
{
    QRect rect(QPoint(0, 0), preferred);
    rect.moveCenter(available.center());
    return restored_geometry(available, frame, rect, minimum);
}

// Where the window fits with its frame it stays; otherwise it goes back to its preferred
// size, centred, within the available area.
void fit(QWindow& window, QSize preferred)
{
    if (window.windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)) return;
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    const QRect available = screen->availableGeometry();
    const QMargins frame = window.frameMargins();
    if (available.contains(window.geometry().marginsAdded(frame))) return;
    window.setGeometry(centred(available, frame, preferred, window.minimumSize()));
}

}  // namespace

QRect restored_geometry(const QRect& available, const QMargins& frame, const QRect& current, const QSize& minimum)
{
    const Span x = fit_span(available.x(), available.width(), frame.left(), frame.right(), current.x(),
                            current.width(), minimum.width());
    const Span y = fit_span(available.y(), available.height(), frame.top(), frame.bottom(), current.y(),
                            current.height(), minimum.height());
    return {x.start, y.start, x.length, y.length};
}

void keep_restored_window_on_screen(QWindow& window)
{
    const QSize preferred = window.size();
    if (const QScreen* screen = window.screen())
        window.setGeometry(centred(screen->availableGeometry(), QMargins(), preferred, window.minimumSize()));
    // The window manager restores the geometry the window had before full screen and only
    // then tells its frame: fit at once, and again once the frame has surely arrived.
    QObject::connect(&window, &QWindow::windowStateChanged, &window,
                     [w = QPointer<QWindow>(&window), preferred](Qt::WindowState state) {
                         if (state != Qt::WindowNoState) return;
                         for (const int delay : {0, 250}) {
                             QTimer::singleShot(delay, w, [w, preferred] {
                                 if (w) fit(*w, preferred);
                             });
                         }
                     });
}

}  // namespace velmora::app
