#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// Where the mouse pointer was last seen in a window of the application, and every time it
// is seen again. Qt Quick tells an item about the pointer only while the pointer is over
// it; a button that has just come under a still pointer (ArrivalGuard) needs to know where
// the pointer stood when it came, and whether it has moved since.
class PointerWatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PointerWatch(QObject* parent = nullptr);

    // The pointer's position in the window's scene, or undefined when it was last seen
    // outside that window.
    Q_INVOKABLE QVariant position_in(QWindow* window) const;

    // Whether the window's last input was a press or release of a mouse button, no longer
    // ago than a double click may take: what the window changes now may be that click's
    // doing. A wheel turn or a key since then makes it false.
    Q_INVOKABLE bool click_is_recent(QWindow* window) const;

    // Whether a key was pressed in the window since the pointer was last used there (moved,
    // pressed, turned): the user works with the keys, and the pointer only rests.
    Q_INVOKABLE bool keys_since_pointer(QWindow* window) const;

signals:
    // A mouse event of the window (move, press, release, double click) or the pointer
    // entering it, before the window delivers it: where the pointer is, and where it was
    // seen before in that window (undefined when it was elsewhere).
    void seen(QWindow* window, QPointF position, QVariant before);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> window_;
    QPointF position_;
    // The window of the last input, when it was a mouse button's, and when that was.
    QPointer<QWindow> click_window_;
    QElapsedTimer click_time_;
    // The window where a key was last pressed, until the pointer is used (moved, pressed,
    // turned) anywhere.
    QPointer<QWindow> key_window_;
};

}  // namespace velmora::ui
