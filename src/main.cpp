#include <QGuiApplication>
#include <QQuickWindow>

#include <iostream>

#include "app/qt_window.h"

// Starts the window with the navigation only; the shell's start-up replaces this body.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    auto created = velmora::app::create_main_window();
    if (!created) {
        std::cerr << "errore durante l'avvio di Velmora EU: " << created.error() << '\n';
        return 1;
    }
    std::shared_ptr<velmora::app::QtWindow> window = created.value();
    std::weak_ptr<velmora::app::QtWindow> weak = window;
    window->on_navigate([weak](std::int32_t page) {
        if (auto w = weak.lock()) {
            w->set_saved_notice_visible(false);
            w->set_current_page(page);
        }
    });
    window->on_quit([] { QCoreApplication::quit(); });
    if (auto error = velmora::app::show_window(*window)) {
        std::cerr << "errore durante l'avvio di Velmora EU: " << *error << '\n';
        return 1;
    }
    return app.exec();
}
