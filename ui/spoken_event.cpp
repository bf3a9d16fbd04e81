#include "spoken_event.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickItem>

#include <algorithm>
#include <optional>
#include <utility>

namespace velmora::app {

namespace {

std::optional<bool>& chosen()
{
    static std::optional<bool> value;
    return value;
}

// Where the item stands in the tree of items, which the accessible tree and a reader moving
// through the window follow: the index under each parent, from the top.
QList<qsizetype> place_of(QObject* source)
{
    QList<qsizetype> place;
    auto* item = qobject_cast<QQuickItem*>(source);
    while (item && item->parentItem()) {
        place.prepend(item->parentItem()->childItems().indexOf(item));
        item = item->parentItem();
    }
    return place;
}

// Whether the text ends a sentence or a clause, a closing quote or bracket after its mark
// included: the next text then follows after a space alone.
bool ends_clause(const QString& text)
{
    static const QString closing = QStringLiteral(")]}\"'\u00BB\u201D\u2019");
    static const QString marks = QStringLiteral(".!?:;,\u2026");
    qsizetype end = text.size();
    while (end > 0 && closing.contains(text[end - 1])) --end;
    return end > 0 && marks.contains(text[end - 1]);
}

}  // namespace

QString spoken_text(const QStringList& parts)
{
    QString text;
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty()) continue;
        if (!text.isEmpty()) text += ends_clause(text) ? QStringLiteral(" ") : QStringLiteral(". ");
        text += trimmed;
    }
    return text;
}

SpokenEvent::SpokenEvent(QObject* parent) : QObject(parent) {}

bool SpokenEvent::sent()
{
    if (!chosen()) chosen() = QGuiApplication::platformName() == QLatin1String("windows");
    return *chosen();
}

void SpokenEvent::set_sent(bool sent) { chosen() = sent; }

void SpokenEvent::send(QObject* source, const QString& text)
{
    if (source == nullptr || text.isEmpty() || !sent() || !QAccessible::isActive()) return;
    // The notification items of one frame speak one after another in the same pass; the
    // texts go out once the pass has ended.
    if (taken_.isEmpty()) QMetaObject::invokeMethod(this, &SpokenEvent::send_taken, Qt::QueuedConnection);
    taken_.append({source, text, place_of(source)});
}

void SpokenEvent::focus_moved(QObject* item)
{
    if (item == nullptr || !sent() || !QAccessible::isActive()) return;
    moved_to_ = item;
    // A pass that speaks nothing leaves the focus to be spoken as it is.
    QMetaObject::invokeMethod(
        this, [this] { if (taken_.isEmpty()) moved_to_.clear(); }, Qt::QueuedConnection);
}

void SpokenEvent::send_taken()
{
    QList<Taken> taken;
    taken.swap(taken_);
    std::stable_sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) {
        return std::lexicographical_compare(a.place.begin(), a.place.end(), b.place.begin(), b.place.end());
    });
    QObject* source = nullptr;
    QStringList texts;
    for (const Taken& t : taken) {
        if (!t.source) continue;
        if (!source) source = t.source;
        texts << t.text;
    }
    const QPointer<QObject> moved_to = std::exchange(moved_to_, nullptr);
    if (!source || !QAccessible::isActive()) return;
    if (moved_to && moved_to == QGuiApplication::focusObject()) {
        if (QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(moved_to)) {
            const QString name = focused->text(QAccessible::Name);
            if (!name.isEmpty()) texts << name;
        }
    }
    const QString text = spoken_text(texts);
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
