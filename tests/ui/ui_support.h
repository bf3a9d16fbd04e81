#pragma once

// What the UI tests share: the real MainWindow shown offscreen, a record of every
// warning (a QML warning fails the test), and ways to find and press items.

#include <QColor>
#include <QGuiApplication>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/qt_window.h"

namespace velmora::uitest {

inline QString call_text(const char* name) { return QString::fromLatin1(name); }
inline QString call_text(const char* name, std::int32_t page) { return QStringLiteral("%1(%2)").arg(name).arg(page); }
inline QString call_text(const char* name, bool yes)
{
    return QStringLiteral("%1(%2)").arg(name, yes ? "true" : "false");
}

// Records every callback the window relays, as "name" or "name(argument)", in order.
inline void record_every_callback(app::QtWindow& window, QStringList& log)
{
#define VELMORA_RECORD(name, params) \
    window.on_##name([&log](auto... args) { log << call_text(#name, args...); });
    VELMORA_WINDOW_CALLBACKS(VELMORA_RECORD)
#undef VELMORA_RECORD
}

// Every warning, critical or fatal message since the last take().
class Warnings {
public:
    static void install()
    {
        previous() = qInstallMessageHandler(&Warnings::handle);
    }
    static QStringList take()
    {
        QMutexLocker lock(&mutex());
        QStringList out = list();
        list().clear();
        return out;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            QMutexLocker lock(&mutex());
            list() << message;
        }
        if (previous()) previous()(type, context, message);
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QStringList& list()
    {
        static QStringList messages;
        return messages;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
};

#define VELMORA_EXPECT_NO_WARNINGS()                                                   \
    do {                                                                               \
        const QStringList warnings_ = velmora::uitest::Warnings::take();               \
        QVERIFY2(warnings_.isEmpty(), qPrintable(warnings_.join(QLatin1Char('\n'))));  \
    } while (false)

// Hover as on a desktop: the offscreen platform reports a device without hover.
inline void enable_hover() { qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1"); }

// The real window, shown (not full screen) at the given size, laid out.
inline std::shared_ptr<app::QtWindow> open_window(int width = 1120, int height = 760)
{
    auto created = app::create_main_window();
    if (!created) qFatal("MainWindow: %s", created.error().c_str());
    std::shared_ptr<app::QtWindow> window = created.value();
    QQuickWindow* quick = app::main_window_get_window(*window);
    quick->resize(width, height);
    quick->show();
    if (!QTest::qWaitForWindowExposed(quick)) qFatal("MainWindow not exposed");
    QQuickTest::qWaitForPolish(quick);
    return window;
}

inline QQuickWindow* quick(const app::QtWindow& window) { return app::main_window_get_window(window); }

inline void visit_items(QQuickItem* item, const std::function<void(QQuickItem*)>& visit)
{
    visit(item);
    for (QQuickItem* child : item->childItems()) visit_items(child, visit);
}

// The visible item with this objectName, or null.
inline QQuickItem* find_named(QQuickItem* root, const QString& name)
{
    QQuickItem* found = nullptr;
    visit_items(root, [&](QQuickItem* item) {
        if (!found && item->objectName() == name) found = item;
    });
    return found;
}

// The page that the slot with this number has loaded, or null.
inline QQuickItem* page_in_slot(QQuickItem* root, int slot)
{
    QQuickItem* loader = find_named(root, QStringLiteral("page_slot_%1").arg(slot));
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

// The button (any AbstractButton) with this text, or null.
inline QQuickItem* find_button(QQuickItem* root, const QString& text)
{
    QQuickItem* found = nullptr;
    visit_items(root, [&](QQuickItem* item) {
        if (!found && item->inherits("QQuickAbstractButton") && item->property("text").toString() == text)
            found = item;
    });
    return found;
}

// The first item of this class inside root (root included), or null.
inline QQuickItem* find_class(QQuickItem* root, const char* class_name)
{
    QQuickItem* found = nullptr;
    visit_items(root, [&](QQuickItem* item) {
        if (!found && item->inherits(class_name)) found = item;
    });
    return found;
}

// The nearest flickable around the item (the view that scrolls it), or null.
inline QQuickItem* enclosing_flickable(const QQuickItem* item)
{
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable")) return up;
    }
    return nullptr;
}

inline QPoint centre_of(const QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

inline void click(QQuickWindow* window, const QQuickItem* item, QPointF at_local = QPointF(-1, -1))
{
    const QPoint at = at_local.x() < 0 ? centre_of(item) : item->mapToScene(at_local).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

inline QColor colour(const QObject* item, const char* property = "color")
{
    return item->property(property).value<QColor>();
}

inline QColor border_colour(const QObject* rectangle)
{
    const auto* border = rectangle->property("border").value<QObject*>();
    return border ? border->property("color").value<QColor>() : QColor();
}

// Scrolls the flickable so that the item's top stands a little below the view's top, as far
// as the content goes.
inline void scroll_to(QQuickItem* flick, const QQuickItem* item)
{
    const double top = item->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
    const double limit = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    flick->setProperty("contentY", std::clamp(top - 20, 0.0, limit));
}

// Geometry of an item in window coordinates.
inline QRectF scene_rect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

}  // namespace velmora::uitest
