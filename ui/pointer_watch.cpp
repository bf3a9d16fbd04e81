#include "pointer_watch.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace velmora::ui {

PointerWatch::PointerWatch(QObject* parent) : QObject(parent)
{
    // Every window of the application, before its items see the event.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QVariant PointerWatch::position_in(QWindow* window) const
{
    if (!window || window_ != window) return {};
    return position_;
}

bool PointerWatch::click_is_recent(QWindow* window) const
{
    return window && click_window_ == window && click_time_.isValid()
           && click_time_.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool PointerWatch::keys_since_pointer(QWindow* window) const { return window && key_window_ == window; }

bool PointerWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::KeyPress:
        // What changes after these is theirs, not a click's.
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            click_window_.clear();
            key_window_ = event->type() == QEvent::KeyPress ? window : nullptr;
        }
        return false;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Enter:
    case QEvent::Leave:
        break;
    default:
        return false;
    }
    // Items receive the same events in their own coordinates: only the window's count.
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window) return false;
    if (event->type() == QEvent::Leave) {
        if (window_ == window) window_.clear();
        return false;
    }
    const QVariant before = position_in(window);
    // A move to where the pointer already was is no use of it.
    if (event->type() != QEvent::MouseMove || before != QVariant(static_cast<QMouseEvent*>(event)->scenePosition()))
        key_window_.clear();
    window_ = window;
    position_ = event->type() == QEvent::Enter ? static_cast<QEnterEvent*>(event)->scenePosition()
                                               : static_cast<QMouseEvent*>(event)->scenePosition();
    emit seen(window, position_, before);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Noted after it was seen: a press is compared with the click before it.
        click_window_ = window;
        click_time_.start();
        break;
    default:
        break;
    }
    return false;
}

}  // namespace velmora::ui
