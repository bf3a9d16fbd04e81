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

void fit(QWindow& window)
{
    if (window.windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)) return;
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    const QRect wanted = restored_geometry(screen->availableGeometry(), window.frameMargins(), window.geometry(),
                                           window.minimumSize());
    if (wanted != window.geometry()) window.setGeometry(wanted);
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
    if (const QScreen* screen = window.screen()) {
        const QRect available = screen->availableGeometry();
        QRect centred(QPoint(0, 0), window.size());
        centred.moveCenter(available.center());
        window.setGeometry(restored_geometry(available, QMargins(), centred, window.minimumSize()));
    }
    // The window manager restores the geometry the window had before full screen and only
    // then tells its frame: fit at once, and again once the frame has arrived.
    QObject::connect(&window, &QWindow::windowStateChanged, &window, [w = QPointer<QWindow>(&window)](Qt::WindowState state) {
        if (state != Qt::WindowNoState) return;
        for (const int delay : {0, 250}) {
            QTimer::singleShot(delay, w, [w] {
                if (w) fit(*w);
            });
        }
    });
}

}  // namespace velmora::app
