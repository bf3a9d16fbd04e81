#pragma once

// Drives a running application from inside its own event loop: waits for the first frame,
// then acts on the window as a user would (pressing "Esci" with the mouse).

#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

#include "app/qt_window.h"
#include "app/run.h"

namespace velmora::testing {

// The visible button of the window whose text is `text`, or null.
inline QQuickItem* find_button(app::QtWindow& window, const QString& text)
{
    QQuickWindow* quick = app::main_window_get_window(window);
    if (quick == nullptr) return nullptr;
    for (QQuickItem* item : quick->findChildren<QQuickItem*>()) {
        if (item->isVisible() && item->property("text").toString() == text &&
            item->metaObject()->indexOfSignal("clicked()") >= 0) {
            return item;
        }
    }
    return nullptr;
}

// A left click in the middle of `item`. False when there is no such item.
inline bool click(app::QtWindow& window, QQuickItem* item)
{
    QQuickWindow* quick = app::main_window_get_window(window);
    if (quick == nullptr || item == nullptr) return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(quick, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

inline bool press_exit(app::QtWindow& window) { return click(window, find_button(window, QStringLiteral("Esci"))); }

// Options for `run` that call `act` once, on the GUI thread, after the first frame is on screen.
inline app::RunOptions on_first_frame(std::function<void(app::QtWindow&)> act)
{
    app::RunOptions options;
    options.after_show = [act = std::move(act)](app::QtWindow& window) {
        QQuickWindow* quick = app::main_window_get_window(window);
        // The frame may be swapped on the render thread: the context object brings the
        // call back to the GUI thread, and the single-shot timer out of the frame's signal.
        QObject::connect(
            quick, &QQuickWindow::frameSwapped, quick,
            [&window, act] { QTimer::singleShot(0, QCoreApplication::instance(), [&window, act] { act(window); }); },
            Qt::SingleShotConnection);
    };
    return options;
}

}  // namespace velmora::testing
