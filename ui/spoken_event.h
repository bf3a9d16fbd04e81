#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace velmora::app {

// Texts said as one, each read as a sentence: a part that does not end as a sentence or a
// clause does (a state, a control's name, a file) gets a full stop before the next, so a
// screen reader pauses there instead of running it into the next one ("STATO: ATTIVO.
// Disattiva controllo automatico"). Blank parts are left out.
QString spoken_text(const QStringList& parts);

// Hands a text the window speaks to the accessibility bridge in the form that bridge turns
// into speech by itself. Linux screen readers speak a notification item as it appears
// (Announcement.qml); Windows' UI Automation bridge raises no event for that, and speaks
// instead a value change carrying a text (Qt 6.4) or an announcement event (Qt 6.8 on).
// That bridge raises each as a notification that cuts off the ones before it, so the texts
// of one step go out as one, in the order a reader meets them on the screen.
class SpokenEvent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SpokenEvent(QObject* parent = nullptr);

    // Takes the text of `source`, the notification item that shows it, when the bridge is
    // Windows'. The texts taken while the event loop is busy with one step are sent
    // together once it is done with it. Elsewhere it sends nothing, so no text is said twice.
    Q_INVOKABLE void send(QObject* source, const QString& text);
    // The step moved the focus to `item`, which then goes unheard on Windows: the bridge's
    // notification that follows in the same pass cuts the focus speech. That step's text then
    // ends with the name of the control the focus is on.
    Q_INVOKABLE void focus_moved(QObject* item);
    // spoken_text for the pages, whose notifications say several texts at once.
    Q_INVOKABLE QString joined(const QStringList& parts) const { return spoken_text(parts); }

    // Whether the texts are sent: where the platform is Windows. Tests switch it.
    static bool sent();
    static void set_sent(bool sent);

private:
    struct Taken {
        QPointer<QObject> source;
        QString text;
        QList<qsizetype> place;
    };

    void send_taken();

    QList<Taken> taken_;
    QPointer<QObject> moved_to_;
};

}  // namespace velmora::app
