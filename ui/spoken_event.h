#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora::app {

// Hands a text the window speaks to the accessibility bridge in the form that bridge turns
// into speech by itself. Linux screen readers speak a notification item as it appears
// (Announcement.qml); Windows' UI Automation bridge raises no event for that, and speaks
// instead a value change carrying a text (Qt 6.4) or an announcement event (Qt 6.8 on).
class SpokenEvent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SpokenEvent(QObject* parent = nullptr);

    // Sends the text as the event of `source`, the notification item that shows it, when
    // the bridge is Windows'. Elsewhere it sends nothing, so no text is said twice.
    Q_INVOKABLE void send(QObject* source, const QString& text) const;

    // Whether the texts are sent: where the platform is Windows. Tests switch it.
    static bool sent();
    static void set_sent(bool sent);
};

}  // namespace velmora::app
