/*
 * Keeps what is hovered in a Qt Quick window in step with layout changes while the pointer stays
 * still. An event filter records the pointer's last position and whether it is inside the window.
 * After each frame, one queued call sends a synthetic mouse move at that same position, so Qt
 * Quick looks again at what now lies under it.
 */
#include "app/hover_refresh.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>

namespace velmora::app {

namespace {

class HoverRefresh : public QObject {
public:
    explicit HoverRefresh(QQuickWindow& window) : QObject(&window), window_(window)
    {
        window.installEventFilter(this);
        // Emitted on the GUI thread once the frame's layouts have run.
        connect(&window, &QQuickWindow::afterAnimating, this, &HoverRefresh::after_frame);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window_) return false;
        switch (event->type()) {
        case QEvent::Enter:
            position_ = static_cast<QEnterEvent*>(event)->position();
            inside_ = true;
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            position_ = static_cast<QMouseEvent*>(event)->position();
            inside_ = true;
            break;
        case QEvent::Leave:
            inside_ = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    void after_frame()
    {
        // At most one move is pending at a time: queued_ stays true until move_in_place runs, so
        // several frames before the event loop turns cost a single move.
        if (!inside_ || queued_) return;
        queued_ = true;
        QMetaObject::invokeMethod(this, [this] { move_in_place(); }, Qt::QueuedConnection);
    }

    void move_in_place()
    {
        queued_ = false;
        // While a button is held the pointer belongs to whatever took the press.
        if (!inside_ || QGuiApplication::mouseButtons() != Qt::NoButton) return;
        QMouseEvent move(QEvent::MouseMove, position_, window_.mapToGlobal(position_), Qt::NoButton, Qt::NoButton,
                         QGuiApplication::keyboardModifiers());
        // The synthetic move passes through this filter too, which only records the same position
        // again.
        QCoreApplication::sendEvent(&window_, &move);
    }

    QQuickWindow& window_;
    QPointF position_;
    bool inside_ = false;
    bool queued_ = false;
};

}  // namespace

// The object is parented to the window and is deleted with it, so nothing here keeps a pointer to
// it.
void keep_hover_current(QQuickWindow& window) { new HoverRefresh(window); }

}  // namespace velmora::app
