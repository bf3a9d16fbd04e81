/*
 * Builds the main window from its QML root and ties it to a C++ facade driven by one table of
 * properties, outcomes and callbacks. create_main_window loads MainWindow.qml, checks that the
 * root is a QQuickWindow, and has Impl::bind look up every table entry on the root with its exact
 * type, so any mismatch fails at creation rather than at use. Getters and setters reach the root's
 * properties by index through Impl::read and Impl::write. Each callback signal reaches
 * SignalRelay, which turns its arguments into QVariants and calls Impl::dispatch, which runs the
 * handler installed with on_<name>.
 */
#include "app/qt_window.h"

#include "app/hover_refresh.h"
#include "app/window_geometry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlextensionplugin.h>

#include <array>
#include <tuple>
#include <utility>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace velmora::app {

namespace {

constexpr const char* main_window_url = "qrc:/qt/qml/Velmora/MainWindow.qml";

// Conversions between the table's types and what the QML root declares.
QVariant to_variant(const wintype::Int& v) { return QVariant(static_cast<int>(v)); }
QVariant to_variant(const wintype::Bool& v) { return QVariant(v); }
QVariant to_variant(const wintype::String& v) { return QVariant(QString::fromStdString(v)); }
// Lengths cross as double, the only type bind() accepts for a Length property in QML.
QVariant to_variant(const wintype::Length& v) { return QVariant(static_cast<double>(v)); }

// The inverse of to_variant, one specialization per table type; a QVariant that does not convert
// gives Qt's defaults: 0, false, 0.0 or an empty string.
template <class T>
T from_variant(const QVariant& v);
template <>
wintype::Int from_variant<wintype::Int>(const QVariant& v) { return static_cast<wintype::Int>(v.toInt()); }
template <>
wintype::Bool from_variant<wintype::Bool>(const QVariant& v) { return v.toBool(); }
template <>
wintype::String from_variant<wintype::String>(const QVariant& v) { return v.toString().toStdString(); }
template <>
wintype::Length from_variant<wintype::Length>(const QVariant& v) { return static_cast<wintype::Length>(v.toDouble()); }

// The meta-type a QML property or signal parameter must have for a table type. bind() compares
// against it, so a Length declared as int in QML is reported as the wrong type.
template <class T>
QMetaType::Type qml_type();
template <>
QMetaType::Type qml_type<wintype::Int>() { return QMetaType::Int; }
template <>
QMetaType::Type qml_type<wintype::Bool>() { return QMetaType::Bool; }
template <>
QMetaType::Type qml_type<wintype::String>() { return QMetaType::QString; }
template <>
QMetaType::Type qml_type<wintype::Length>() { return QMetaType::Double; }

// Calls a handler with the signal's arguments converted to its parameter types.
template <class F>
struct Invoker;
// Splits a handler's signature into its parameter types A..., so bind() can check the signal's
// arity and types() against them, and call() can convert each argument in order.
template <class... A>
struct Invoker<void(A...)> {
    static constexpr int arity = sizeof...(A);
    static std::array<QMetaType::Type, sizeof...(A)> types() { return {qml_type<A>()...}; }
    static void call(const std::function<void(A...)>& handler, const QVariantList& args)
    {
        call(handler, args, std::index_sequence_for<A...>{});
    }
    template <std::size_t... I>
    static void call(const std::function<void(A...)>& handler, const QVariantList& args,
                     std::index_sequence<I...>)
    {
        handler(from_variant<A>(args[static_cast<qsizetype>(I)])...);
    }
};

// Numbers the callbacks in table order; each number is both the index into the relay's signals_
// and its offset past QObject's methods.
enum CallbackIndex {
#define VELMORA_CALLBACK_INDEX(name, args) callback_##name,
    VELMORA_WINDOW_CALLBACKS(VELMORA_CALLBACK_INDEX)
#undef VELMORA_CALLBACK_INDEX
    callback_count
};

// Indexes properties, written and the accessor bodies in table order.
enum PropertyIndex {
#define VELMORA_PROPERTY_INDEX(name, type, def) property_##name,
    VELMORA_WINDOW_PROPERTIES(VELMORA_PROPERTY_INDEX)
#undef VELMORA_PROPERTY_INDEX
    property_count
};

// Receives every callback signal of the root. Like QSignalSpy it has no meta-object of
// its own: each signal is connected to a method index past QObject's, which arrives here
// as the callback's number.
class SignalRelay : public QObject {
public:
    using Dispatch = std::function<void(int callback, const QVariantList& args)>;

    explicit SignalRelay(Dispatch dispatch) : dispatch_(std::move(dispatch)) {}

    // Records the signal for converting its arguments, then connects it straight to the method
    // numbered QObject's method count plus callback. The connection is direct, so dispatch runs on
    // the emitting thread inside the emit.
    bool connect_signal(QObject* sender, const QMetaMethod& signal, int callback)
    {
        signals_[static_cast<std::size_t>(callback)] = signal;
        return QMetaObject::connect(sender, signal.methodIndex(), this,
                                    QObject::staticMetaObject.methodCount() + callback,
                                    Qt::DirectConnection, nullptr);
    }

    // QObject's meta-call handles its own methods and subtracts their count from id, leaving the
    // callback number. Each argv slot after the first, which holds the return value, points at one
    // signal argument; it is copied into a QVariant of the signal's recorded parameter type.
    int qt_metacall(QMetaObject::Call call, int id, void** argv) override
    {
        id = QObject::qt_metacall(call, id, argv);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod) return id;
        if (id < callback_count) {
            const QMetaMethod& signal = signals_[static_cast<std::size_t>(id)];
            QVariantList args;
            for (int i = 0; i < signal.parameterCount(); ++i) {
                args.append(QVariant(signal.parameterMetaType(i), argv[i + 1]));
            }
            dispatch_(id, args);
        }
        // Passes on an id less this relay's callback_count methods, as the meta-call protocol
        // expects of a class that has handled its share.
        return id - callback_count;
    }

private:
    Dispatch dispatch_;
    std::array<QMetaMethod, callback_count> signals_{};
};

}  // namespace

// Owns the engine and the root window; the root is held through a QPointer, so once the window is
// gone, reads give the defaults and writes do nothing.
struct QtWindow::Impl {
    std::unique_ptr<QQmlEngine> engine;
    QPointer<QQuickWindow> root;
    std::unique_ptr<SignalRelay> relay;
    // Filled by bind(). An entry stays invalid when its property is missing, but bind() then fails
    // and no QtWindow is made.
    std::array<QMetaProperty, property_count> properties{};
    // The signal raised after each write of an outcome property; invalid for the others.
    std::array<QMetaMethod, property_count> written{};

// One handler per table callback, empty until on_<name> sets it; dispatch skips the empty ones.
#define VELMORA_IMPL_HANDLER(name, args) std::function<void args> name##_handler;
    VELMORA_WINDOW_CALLBACKS(VELMORA_IMPL_HANDLER)
#undef VELMORA_IMPL_HANDLER

    ~Impl()
    {
        // The window goes before the engine that created it.
        relay.reset();
        // Deleting the relay first drops its connections, so nothing the root emits while it is
        // torn down reaches dispatch.
        delete root.data();
    }

    void dispatch(int callback, const QVariantList& args)
    {
        switch (callback) {
#define VELMORA_IMPL_DISPATCH(name, params)                                       \
    case callback_##name: {                                                     \
        /* A copy: the handler may install another one while it runs. */       \
        const auto handler = name##_handler;                                    \
        if (handler) Invoker<void params>::call(handler, args);                   \
        break;                                                                  \
    }
            VELMORA_WINDOW_CALLBACKS(VELMORA_IMPL_DISPATCH)
#undef VELMORA_IMPL_DISPATCH
        default:
            // Numbers outside the table are ignored.
            break;
        }
    }

    QVariant read(PropertyIndex index) const
    {
        if (!root) return {};
        return properties[index].read(root.data());
    }

    void write(PropertyIndex index, const QVariant& value)
    {
        if (!root) return;
        properties[index].write(root.data(), value);
        // The property's own change signal stays silent when the text repeats.
        if (written[index].isValid()) written[index].invoke(root.data());
    }

    // Finds every property and signal of the table on the root, with its type.
    MaybeError bind()
    {
        const QMetaObject* meta = root->metaObject();
        // Every problem is gathered rather than returned at the first, so one message, joined by
        // "; ", lists all the differences between the table and the QML root.
        QStringList problems;
#define VELMORA_BIND_PROPERTY(name, type, def)                                             \
    {                                                                                      \
        const int i = meta->indexOfProperty(#name);                                        \
        if (i < 0) {                                                                       \
            problems << QStringLiteral("proprietà mancante: " #name);                      \
        } else if (meta->property(i).metaType().id() != qml_type<wintype::type>()) {       \
            problems << QStringLiteral("tipo errato della proprietà: " #name);             \
        } else {                                                                           \
            properties[property_##name] = meta->property(i);                               \
        }                                                                                  \
    }
        // Each property must exist and have exactly its table type's meta-type; only the matching
        // ones are stored.
        VELMORA_WINDOW_PROPERTIES(VELMORA_BIND_PROPERTY)
#undef VELMORA_BIND_PROPERTY

#define VELMORA_BIND_OUTCOME(name)                                                         \
    {                                                                                      \
        const int i = meta->indexOfSignal(#name "_written()");                             \
        if (i < 0) {                                                                       \
            problems << QStringLiteral("segnale mancante o diverso: " #name "_written");    \
        } else {                                                                           \
            written[property_##name] = meta->method(i);                                    \
        }                                                                                  \
    }
        VELMORA_WINDOW_OUTCOMES(VELMORA_BIND_OUTCOME)
#undef VELMORA_BIND_OUTCOME

        relay = std::make_unique<SignalRelay>(
            [this](int callback, const QVariantList& args) { dispatch(callback, args); });
// A callback takes the last signal of that name in the method list. It must then have the table's
// parameter count and each parameter's meta-type, so an overload with other parameters is reported
// as different.
#define VELMORA_BIND_CALLBACK(cb, params)                                                  \
    {                                                                                      \
        QMetaMethod found;                                                                 \
        for (int i = 0; i < meta->methodCount(); ++i) {                                    \
            const QMetaMethod m = meta->method(i);                                         \
            if (m.methodType() == QMetaMethod::Signal && m.name() == #cb) found = m;     \
        }                                                                                  \
        bool same = found.isValid() && found.parameterCount() == Invoker<void params>::arity; \
        for (int p = 0; same && p < found.parameterCount(); ++p) {                         \
            same = found.parameterMetaType(p).id() ==                                      \
                   Invoker<void params>::types()[static_cast<std::size_t>(p)];               \
        }                                                                                  \
        if (!same) {                                                                       \
            problems << QStringLiteral("segnale mancante o diverso: " #cb);              \
        } else if (!relay->connect_signal(root.data(), found, callback_##cb)) {          \
            problems << QStringLiteral("segnale non collegabile: " #cb);                 \
        }                                                                                  \
    }
        VELMORA_WINDOW_CALLBACKS(VELMORA_BIND_CALLBACK)
#undef VELMORA_BIND_CALLBACK

        if (problems.isEmpty()) return std::nullopt;
        return problems.join(QStringLiteral("; ")).toStdString();
    }
};

QtWindow::QtWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

QtWindow::~QtWindow() = default;

// Getters fall back to the table's default once the root is gone; setters on a gone root do
// nothing, through Impl::write.
#define VELMORA_QT_PROPERTY_DEF(name, type, def)                                         \
    wintype::type QtWindow::name() const                                                \
    {                                                                                   \
        if (!impl_->root) return wintype::type(def);                                    \
        return from_variant<wintype::type>(impl_->read(property_##name));               \
    }                                                                                   \
    void QtWindow::set_##name(const wintype::type& value)                               \
    {                                                                                   \
        impl_->write(property_##name, to_variant(value));                               \
    }
VELMORA_WINDOW_PROPERTIES(VELMORA_QT_PROPERTY_DEF)
#undef VELMORA_QT_PROPERTY_DEF

#define VELMORA_QT_CALLBACK_DEF(name, args)                       \
    void QtWindow::on_##name(std::function<void args> handler)    \
    {                                                             \
        impl_->name##_handler = std::move(handler);               \
    }
VELMORA_WINDOW_CALLBACKS(VELMORA_QT_CALLBACK_DEF)
#undef VELMORA_QT_CALLBACK_DEF

QObject* QtWindow::root() const { return impl_->root.data(); }

void QtWindow::refresh_children()
{
    // The root lives on this thread, so invokeMethod calls the QML function refresh_children
    // directly, before returning.
    if (impl_->root) QMetaObject::invokeMethod(impl_->root.data(), "refresh_children");
}

void use_window_style()
{
    // It must be chosen before Qt Quick Controls load, and only once.
    static const bool style_set = [] {
        // The check leaves the style untouched when Universal is already chosen; the static lambda
        // makes the whole step run once per process.
        if (QQuickStyle::name() != QStringLiteral("Universal")) QQuickStyle::setStyle(QStringLiteral("Universal"));
        return true;
    }();
    (void)style_set;
}

Result<std::shared_ptr<QtWindow>> create_main_window()
{
    using R = Result<std::shared_ptr<QtWindow>>;
    // A null instance or one without a GUI both cast to null, and both fail here before any QML is
    // loaded.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return R::fail("nessuna piattaforma grafica avviata");
    }
    use_window_style();

    // Impl is built up in full before a QtWindow wraps it; on each failure below it is destroyed
    // with whatever it already holds.
    auto impl = std::make_unique<QtWindow::Impl>();
    impl->engine = std::make_unique<QQmlEngine>();
    impl->engine->addImportPath(QStringLiteral("qrc:/qt/qml"));

    QQmlComponent component(impl->engine.get(), QUrl(QString::fromLatin1(main_window_url)));
    // create() gives the new object to the caller; once it is stored in impl->root, ~Impl deletes
    // it.
    QObject* object = component.create();
    if (object == nullptr) {
        QStringList errors;
        for (const auto& error : component.errors()) errors << error.toString();
        return R::fail(errors.join(QStringLiteral("; ")).toStdString());
    }
    impl->root = qobject_cast<QQuickWindow*>(object);
    if (!impl->root) {
        // The object is not a window, so impl->root stayed null and ~Impl would not delete it; it
        // is deleted here.
        delete object;
        return R::fail("la finestra principale non è una finestra");
    }
    // On a failed bind, the engine and the root are freed with impl when it goes out of scope.
    if (auto problem = impl->bind()) return R::fail(*problem);
    keep_hover_current(*impl->root);
    // The platform window exists from construction on, as the shell relies on it.
    impl->root->create();
    // A missing platform handle after create() means the window system refused the window.
    if (impl->root->handle() == nullptr) {
        return R::fail("impossibile creare la finestra della piattaforma");
    }
    return R::ok(std::shared_ptr<QtWindow>(new QtWindow(std::move(impl))));
}

MaybeError show_window(QtWindow& window)
{
    // The root is read through the QPointer, so a window destroyed since creation gives null here.
    QQuickWindow* quick = main_window_get_window(window);
    if (quick == nullptr) return std::string("la finestra principale non esiste più");
    // The children are refreshed before the window is placed and shown full screen.
    window.refresh_children();
    keep_restored_window_on_screen(*quick);
    quick->showFullScreen();
    if (!quick->isVisible()) return std::string("impossibile mostrare la finestra");
    return std::nullopt;
}

QQuickWindow* main_window_get_window(const QtWindow& window)
{
    // qobject_cast gives null both when the QPointer is empty and when the root is not a
    // QQuickWindow.
    return qobject_cast<QQuickWindow*>(window.root());
}

}  // namespace velmora::app
