#include "app/refusal_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/qt_window.h"

namespace velmora::app {

namespace {

constexpr const char* refusal_window_url = "qrc:/qt/qml/Velmora/RefusalWindow.qml";

// The refusal is already on standard error: a platform that cannot start adds nothing to
// it, and its fatal message ends the process with the refusal's own exit code instead of
// an abort.
void quiet_handler(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
}

bool draws_for_nobody(const QString& platform)
{
    return platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal");
}

}  // namespace

namespace {

// Shows the window with `properties` until it is closed: whether its second button was chosen.
bool show_window(const QVariantMap& properties, const RefusalOptions& options)
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return true;
    // Nobody could answer a window drawn nowhere: it would keep the process alive.
    if (!options.after_show && draws_for_nobody(QGuiApplication::platformName())) return true;

    use_window_style();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QString::fromLatin1(refusal_window_url)));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (window == nullptr) return true;

    QEventLoop loop;
    QObject::connect(window, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
        if (!visible) loop.quit();
    });
    window->show();
    if (options.after_show) options.after_show(*window);
    if (window->isVisible()) loop.exec();
    return window->property("leave_chosen").toBool();
}

}  // namespace

void show_refusal(int& argc, char** argv, const std::string& text, const RefusalOptions& options)
{
    // The toolkit keeps references to both for the application's life.
    static char* platform_argv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    static int platform_argc = argc > 0 ? 1 : 0;

    std::unique_ptr<QGuiApplication> application;
    if (QCoreApplication::instance() == nullptr) {
        const QtMessageHandler previous = qInstallMessageHandler(quiet_handler);
        application = std::make_unique<QGuiApplication>(platform_argc, platform_argv);
        qInstallMessageHandler(previous);
    }
    (void)show_window({{QStringLiteral("message"), QString::fromStdString(text)}}, options);
}

bool ask_to_close(const std::string& text, const RefusalOptions& options)
{
    return show_window({{QStringLiteral("message"), QString::fromStdString(text)},
                        {QStringLiteral("ok_text"), QStringLiteral("Non chiudere")},
                        {QStringLiteral("leave_text"), QStringLiteral("Chiudi senza salvare")}},
                       options);
}

}  // namespace velmora::app
