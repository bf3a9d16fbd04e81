#pragma once

// MainWindow as the handlers see it. The QML root (ui/MainWindow.qml) declares every
// property and every callback (as a signal) of window_properties.h; this class reads and
// writes those properties by name and relays each signal to the one installed handler.

#include <memory>

#include "compliance/result.h"
#include "compliance/window/window.h"

class QObject;
class QQuickWindow;

namespace velmora::app {

class QtWindow final : public Window {
public:
    ~QtWindow() override;
    QtWindow(const QtWindow&) = delete;
    QtWindow& operator=(const QtWindow&) = delete;

#define VELMORA_QT_PROPERTY(name, type, def)               \
    wintype::type name() const override;                   \
    void set_##name(const wintype::type& value) override;
    VELMORA_WINDOW_PROPERTIES(VELMORA_QT_PROPERTY)
#undef VELMORA_QT_PROPERTY

#define VELMORA_QT_CALLBACK(name, args) \
    void on_##name(std::function<void args> handler) override;
    VELMORA_WINDOW_CALLBACKS(VELMORA_QT_CALLBACK)
#undef VELMORA_QT_CALLBACK

    // The QML root item (a QQuickWindow); null once it is gone.
    QObject* root() const;

    // Brings the pages, the saved-file panel and the status strip up to date with the
    // properties now. The window does this by itself after every change; start-up and
    // tests call it to see the result at once.
    void refresh_children();

    struct Impl;

private:
    explicit QtWindow(std::unique_ptr<Impl> impl);
    friend Result<std::shared_ptr<QtWindow>> create_main_window();
    std::unique_ptr<Impl> impl_;
};

// Chooses the look the window and the pages are drawn for, before the first QML engine
// loads Qt Quick Controls. Needs a QGuiApplication; later calls do nothing.
void use_window_style();

// Builds MainWindow with every property at its default and no handler, and its platform
// window, not yet shown. Needs a QGuiApplication. Fails with a description when the QML
// cannot be loaded or does not declare the whole window interface.
Result<std::shared_ptr<QtWindow>> create_main_window();

// Shows the window full screen, with its title and size limits.
MaybeError show_window(QtWindow& window);

// The platform window, on which the shell sets full screen again; null once it is gone.
QQuickWindow* main_window_get_window(const QtWindow& window);

}  // namespace velmora::app
