#include "app/spoken_event.h"

#include <QAccessible>
#include <QGuiApplication>

#include <optional>

namespace velmora::app {

namespace {

std::optional<bool>& chosen()
{
    static std::optional<bool> value;
    return value;
}

}  // namespace

SpokenEvent::SpokenEvent(QObject* parent) : QObject(parent) {}

bool SpokenEvent::sent()
{
    if (!chosen()) chosen() = QGuiApplication::platformName() == QLatin1String("windows");
    return *chosen();
}

void SpokenEvent::set_sent(bool sent) { chosen() = sent; }

void SpokenEvent::send(QObject* source, const QString& text) const
{
    if (source == nullptr || text.isEmpty() || !sent() || !QAccessible::isActive()) return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(source, text);
#else
    // The 6.4 bridge raises a UI Automation notification for a value change whose value is a
    // text; the source is no drop-down, whose entries such an event would select.
    QAccessibleValueChangeEvent event(source, text);
#endif
    QAccessible::updateAccessibility(&event);
}

}  // namespace velmora::app
