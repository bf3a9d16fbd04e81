// MainWindow as loaded from the real QML: the interface against the property table, the
// frame and its navigation, the page switch, the saved-file panel and the status strip.

#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "compliance/window/window_properties.h"
#include "ui_support.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;
namespace wintype = velmora::wintype;

// Tests the main window loaded from its QML against the shared property, outcome and callback
// tables, and checks the frame layout, page switching, the saved-file panel and the status strip.
// Each test gets a fresh window from open_window in init; cleanup destroys it and fails the test
// if any warning was logged while it ran. Most checks change a property through the C++ side, call
// settle so bindings and polish catch up, then read scene geometry or item properties. Row-driven
// tests pair a _data method, which fills columns and rows, with a body that QFETCHes one row per
// run. The metatype declaration lets QMetaType::Type travel as a QTest column.
Q_DECLARE_METATYPE(QMetaType::Type)

namespace {

// Maps a type name from the property table to the metatype its QML property should have. Any name
// other than Int, Bool or String, Length included, maps to Double.
QMetaType::Type meta_type_of(const char* table_type)
{
    // Copying into std::string makes each == a text comparison rather than a pointer comparison.
    const std::string t = table_type;
    if (t == "Int") return QMetaType::Int;
    if (t == "Bool") return QMetaType::Bool;
    if (t == "String") return QMetaType::QString;
    return QMetaType::Double;  // Length
}

// These overloads turn a table default into a QVariant of the same type the QML property reads
// back as (int, bool, QString or double), so QCOMPARE of the two variants also matches their
// types.
QVariant table_default(const wintype::Int& v) { return QVariant(static_cast<int>(v)); }
QVariant table_default(const wintype::Bool& v) { return QVariant(v); }
QVariant table_default(const wintype::String& v) { return QVariant(QString::fromStdString(v)); }
QVariant table_default(const wintype::Length& v) { return QVariant(static_cast<double>(v)); }


// The shell's navigation: close the saved-file panel, then change the page.
void install_navigation(QtWindow& window)
{
    // The lambda holds the window by reference, so the window must outlive every emit of navigate;
    // each test's window lives in the fixture until cleanup.
    window.on_navigate([&window](std::int32_t page) {
        // The panel is closed before the page changes, so every navigation, to the current page as
        // well, hides the saved-file panel.
        window.set_saved_notice_visible(false);
        window.set_current_page(page);
    });
}

// Emits a callback signal of the root the way a page does.
void emit_signal(QObject* root, const char* name, const QVariantList& args = {})
{
    // Searches the root's whole meta-object for a method by name and runs the first signal it
    // finds with that name.
    const QMetaObject* meta = root->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        // Slots and other methods with the same name are skipped, and only the name is compared,
        // so the first overload found is the one used.
        if (m.methodType() != QMetaMethod::Signal || m.name() != name) continue;
        if (args.isEmpty()) {
            // With a DirectConnection the installed handler runs before invoke returns, so a test
            // can check its effects at once.
            m.invoke(root, Qt::DirectConnection);
        } else if (args[0].typeId() == QMetaType::Bool) {
            // Only the first argument is passed. A bool variant goes as bool; anything else is
            // converted to int, for example navigate(7).
            m.invoke(root, Qt::DirectConnection, Q_ARG(bool, args[0].toBool()));
        } else {
            m.invoke(root, Qt::DirectConnection, Q_ARG(int, args[0].toInt()));
        }
        return;
    }
    // An unknown name aborts the whole run instead of failing one test, so a signal missing from
    // the QML is impossible to overlook.
    qFatal("no signal %s", name);
}

}  // namespace

// Holds one window per test function. The helpers reach its quick window, its content item, named
// children and the loaders of the page slots.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::shared_ptr<QtWindow> window;

    QQuickWindow* win() const { return quick(*window); }
    QQuickItem* content() const { return win()->contentItem(); }
    QQuickItem* named(const char* name) const { return find_named(content(), QString::fromLatin1(name)); }

    // Returns the page loaded in a slot, or null when that slot holds none.
    QQuickItem* page(int slot) const { return page_in_slot(content(), slot); }

    QList<int> present_pages() const
    {
        QList<int> present;
        // There are nine page slots, 0 to 8; the list holds each slot whose page currently exists.
        for (int slot = 0; slot < 9; ++slot) {
            if (page(slot)) present << slot;
        }
        return present;
    }

    // Lets the window bring its children up to date, as before the next frame.
    void settle() const
    {
        // Queued events run first so that property changes reach the QML, then it waits until the
        // window's pending polish, which lays items out, is done.
        QCoreApplication::processEvents();
        QQuickTest::qWaitForPolish(win());
    }

    void press(const QString& text) const
    {
        // A missing button fails the test with the button text as its message; QVERIFY2 then
        // returns before click runs.
        QQuickItem* button = find_button(content(), text);
        QVERIFY2(button, qPrintable(text));
        click(win(), button);
        settle();
    }

private slots:
    // Warnings are captured for the whole run, so each cleanup can check the ones raised during
    // its test.
    void initTestCase() { Warnings::install(); }

    void init() { window = open_window(); }

    // Dropping the window first and then processing events lets warnings raised during teardown be
    // counted for the test that caused them.
    void cleanup()
    {
        window.reset();
        QCoreApplication::processEvents();
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // Every property of the table is on the root with its type and default, and reads the
    // same through the C++ side.
    void properties_match_the_table_data()
    {
        // One row per table entry, tagged with the property name; the test body reads the tag back
        // as the property to check.
        QTest::addColumn<QMetaType::Type>("type");
        QTest::addColumn<QVariant>("expected");
// The property-table macro calls this once per entry with its name, type and default;
// wintype::type(def) builds the default in the table's own C++ type.
#define VELMORA_PROPERTY_ROW(name, type, def) \
    QTest::newRow(#name) << meta_type_of(#type) << table_default(wintype::type(def));
        VELMORA_WINDOW_PROPERTIES(VELMORA_PROPERTY_ROW)
#undef VELMORA_PROPERTY_ROW
    }
    void properties_match_the_table()
    {
        QFETCH(QMetaType::Type, type);
        QFETCH(QVariant, expected);
        const QByteArray name = QTest::currentDataTag();
        QObject* root = window->root();
        // indexOfProperty returns -1 when the root lacks the property, and the name is printed on
        // failure.
        const int index = root->metaObject()->indexOfProperty(name.constData());
        QVERIFY2(index >= 0, name.constData());
        const QMetaProperty property = root->metaObject()->property(index);
        QCOMPARE(property.metaType().id(), int(type));
        // Each property must have a notify signal, or QML bindings on it would not update.
        QVERIFY(property.hasNotifySignal());
        if (name == "content_width") {
            // Computed from the layout, never written.
            QVERIFY(!property.isWritable());
            // content_width follows the window: with the 210 px side column, a 900 px wide window
            // gives 690.
            QCOMPARE(property.read(root).toDouble(), win()->width() - 210.0);
            QCOMPARE(double(window->content_width()), win()->width() - 210.0);
            // A write through the C++ side must leave the computed value unchanged.
            window->set_content_width(5.0f);
            QCOMPARE(double(window->content_width()), win()->width() - 210.0);
            return;
        }
        // Every other property must be writable and must start at the table's default.
        QVERIFY(property.isWritable());
        QCOMPARE(property.read(root), expected);
    }

    void defaults_read_through_the_cpp_side()
    {
// content_width is skipped because its value comes from the window width, not from the table.
#define VELMORA_CHECK_DEFAULT(name, type, def) \
        if (std::string(#name) != "content_width") QCOMPARE(window->name(), wintype::type(def));
        VELMORA_WINDOW_PROPERTIES(VELMORA_CHECK_DEFAULT)
#undef VELMORA_CHECK_DEFAULT
    }

    void values_cross_between_cpp_and_qml()
    {
        QObject* root = window->root();
        // The non-ASCII text checks that UTF-8 survives both ways, std::string to QString and
        // back.
        const std::string text = "SÌ — continua ✓ «perché»";
        window->set_status_text(text);
        QCOMPARE(root->property("status_text").toString(), QString::fromStdString(text));
        // A negative number checks that the int is passed through unchanged.
        window->set_question_number(-7);
        QCOMPARE(root->property("question_number").toInt(), -7);
        window->set_op_labelled(true);
        QCOMPARE(root->property("op_labelled").toBool(), true);

        // The second half writes on the QML side and reads through the C++ getters.
        root->setProperty("op_system", QStringLiteral("Sistema è già “attivo”"));
        QCOMPARE(window->op_system(), std::string("Sistema è già “attivo”"));
        root->setProperty("evidence_coverage", 83);
        QCOMPARE(window->evidence_coverage(), 83);
        root->setProperty("deadline_passed", true);
        QCOMPARE(window->deadline_passed(), true);
    }

    // An outcome property raises its signal on every write, the same text again included,
    // where its change signal stays silent.
    void outcomes_are_raised_on_every_write()
    {
        QObject* root = window->root();
// For each outcome, the same text is written twice: the written signal must fire twice, while
// Changed fires once, only for the first write, which changed the value.
#define VELMORA_CHECK_OUTCOME(name)                                                      \
    {                                                                                    \
        QSignalSpy written(root, SIGNAL(name##_written()));                              \
        QSignalSpy changed(root, SIGNAL(name##Changed()));                               \
        QVERIFY(written.isValid());                                                      \
        window->set_##name("Report salvato sul computer.");                              \
        window->set_##name("Report salvato sul computer.");                              \
        QCOMPARE(written.count(), 2);                                                    \
        QCOMPARE(changed.count(), 1);                                                    \
    }
        // The outcome table macro calls this once per outcome name.
        VELMORA_WINDOW_OUTCOMES(VELMORA_CHECK_OUTCOME)
#undef VELMORA_CHECK_OUTCOME
        // Other properties raise none.
        QSignalSpy other(root, SIGNAL(status_text_written()));
        // Writing a property that is not an outcome must not raise a written signal.
        window->set_op_result("x");
        QCOMPARE(other.count(), 0);
    }

    // Each callback of the table is a signal with the table's arguments, relayed to the
    // handler installed on it.
    void every_callback_reaches_its_handler()
    {
        // record_every_callback installs a handler on each callback that appends a line to log, so
        // the log shows both the order and the arguments.
        QStringList log;
        record_every_callback(*window, log);
        QStringList expected;
        QObject* root = window->root();
// navigate is sent the page 7, answer is sent both true and false, and every other callback is
// sent with no arguments; the expected lines follow the table's order.
#define VELMORA_EMIT(name, params)                                                    \
    if (std::string(#name) == "navigate") {                                           \
        emit_signal(root, #name, {QVariant(7)});                                      \
        expected << QStringLiteral("navigate(7)");                                    \
    } else if (std::string(#name) == "answer") {                                      \
        emit_signal(root, #name, {QVariant(true)});                                   \
        emit_signal(root, #name, {QVariant(false)});                                  \
        expected << QStringLiteral("answer(true)") << QStringLiteral("answer(false)"); \
    } else {                                                                          \
        emit_signal(root, #name);                                                     \
        expected << QStringLiteral(#name);                                            \
    }
        // The callback table macro calls this once per callback with its name and parameters.
        VELMORA_WINDOW_CALLBACKS(VELMORA_EMIT)
#undef VELMORA_EMIT
        QCOMPARE(log, expected);
    }

    void a_new_handler_replaces_the_old_and_none_does_nothing()
    {
        QObject* root = window->root();
        QStringList calls;
        // Emitting with no handler installed must pass without a crash or a warning.
        emit_signal(root, "save_txt");  // no handler: nothing happens
        window->on_save_txt([&] { calls << "first"; });
        // Installing a second handler replaces the first, so only "second" is logged.
        window->on_save_txt([&] { calls << "second"; });
        emit_signal(root, "save_txt");
        QCOMPARE(calls, QStringList{"second"});
        // An empty function removes the handler, and the next emit then does nothing.
        window->on_save_txt({});
        emit_signal(root, "save_txt");
        QCOMPARE(calls, QStringList{"second"});

        // A handler that installs another one while it runs finishes normally.
        std::string seen;
        // The running handler replaces itself. Its captured marker must still be readable
        // afterwards, and the replacement takes effect only from the next emit.
        window->on_go_back([&, marker = std::string("ancora qui")] {
            window->on_go_back([&] { seen = "nuovo"; });
            seen = marker;
        });
        emit_signal(root, "go_back");
        QCOMPARE(seen, std::string("ancora qui"));
        emit_signal(root, "go_back");
        QCOMPARE(seen, std::string("nuovo"));
    }

    void side_buttons_invoke_their_callback_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("call");
        // The order of the labels gives the page number each button requests: Home asks for
        // navigate(0), the last page button for navigate(8).
        const QStringList pages = {"Home", "Controllo guidato", "Controlla operazione", "Controllo automatico",
                                   "Registro", "Normativa", "Guida", "Feedback", "Versione Aziende"};
        for (int i = 0; i < pages.size(); ++i) {
            QTest::newRow(qPrintable(pages[i])) << pages[i] << QStringLiteral("navigate(%1)").arg(i);
        }
        // The exit button calls quit instead of navigate.
        QTest::newRow("Esci") << QStringLiteral("Esci") << QStringLiteral("quit");
    }
    void side_buttons_invoke_their_callback()
    {
        QFETCH(QString, text);
        QFETCH(QString, call);
        QStringList log;
        // No navigation handler is installed, so pressing a button only records the callback.
        record_every_callback(*window, log);
        press(text);
        QCOMPARE(log, QStringList{call});
        // Nothing changes the page but the handler.
        QCOMPARE(window->current_page(), 0);
    }

    // Checks the window's title, colours, minimum size and the logo's placement and clipping.
    void frame_shows_title_logo_and_footer()
    {
        QCOMPARE(win()->title(), QStringLiteral("Velmora EU"));
        QCOMPARE(win()->color(), QColor("#03143A"));
        QCOMPARE(win()->minimumSize(), QSize(900, 650));
        QCOMPARE(colour(named("side_column")), QColor("#020D26"));
        QCOMPARE(colour(named("content_column")), QColor("#061B46"));

        QQuickItem* logo = named("logo");
        QVERIFY(logo);
        // A status of 1 means the image has loaded.
        QCOMPARE(logo->property("status").toInt(), 1);  // Image.Ready
        QCOMPARE(scene_rect(logo), QRectF(14, 14, 52, 64));
        QCOMPARE(logo->property("sourceClipRect").toRectF(), QRectF(308, 22, 503, 965));
        // The clipped figure, fitted to the box: 64 px high, about 33 px wide, centred.
        QCOMPARE(logo->property("paintedHeight").toDouble(), 64.0);
        // The clip is 503 by 965 px; fitted to a height of 64 that gives 503 × 64 / 965 ≈ 33.4 px
        // wide.
        QVERIFY(qAbs(logo->property("paintedWidth").toDouble() - 33.4) < 0.5);
    }

    // However tall the window, the page buttons stay under the header and "Esci" with the
    // footer at the bottom of the side column.
    void side_column_keeps_its_order_data()
    {
        // The two rows are the minimum height and a full-HD height.
        QTest::addColumn<int>("height");
        QTest::newRow("650") << 650;
        QTest::newRow("1080") << 1080;
    }
    void side_column_keeps_its_order()
    {
        QFETCH(int, height);
        // The width is fixed, so only the height changes between rows.
        win()->resize(1120, height);
        settle();
        QQuickItem* home = find_button(content(), "Home");
        QQuickItem* exit = find_button(content(), "Esci");
        // The Home button, first of the page buttons, starts at (14, 98) and is 182 px wide.
        QCOMPARE(scene_rect(home).topLeft(), QPointF(14, 14 + 76 + 8));
        QCOMPARE(home->width(), 182.0);
        QQuickItem* maker = nullptr;
        // The maker line is found by its text, since the search covers every item under the
        // content item.
        visit_items(content(), [&](QQuickItem* item) {
            if (item->property("text").toString() == "Realizzato da Quintavo") maker = item;
        });
        QVERIFY(maker);
        // The maker line sits 14 px above the bottom edge whatever the height; the exit button
        // must end above it and the last page button above that.
        QCOMPARE(scene_rect(maker).bottom(), double(height - 14));
        QVERIFY(scene_rect(exit).bottom() < scene_rect(maker).top());
        QVERIFY(scene_rect(find_button(content(), "Versione Aziende")).bottom() < scene_rect(exit).top());
    }

    // The content column: the page, the 14 px band, the panel (78 px), the strip (34 px).
    void content_column_geometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("strip");
        // Two window sizes times four masks make eight rows; bit 0 of the mask shows the panel and
        // bit 1 the strip.
        for (QSize size : {QSize(900, 650), QSize(1920, 1080)}) {
            for (int mask = 0; mask < 4; ++mask) {
                const bool panel = mask & 1, strip = mask & 2;
                QTest::newRow(qPrintable(QStringLiteral("%1x%2 panel %3 strip %4")
                                             .arg(size.width()).arg(size.height()).arg(panel).arg(strip)))
                    << size.width() << size.height() << panel << strip;
            }
        }
    }
    void content_column_geometry()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, panel);
        QFETCH(bool, strip);
        win()->resize(width, height);
        window->set_saved_notice_visible(panel);
        window->set_saved_notice_text("File: /home/utente/Documents/Velmora EU/velmora-eu-report.txt");
        // An empty status text hides the strip, so the text alone decides whether the strip is
        // there.
        window->set_status_text(strip ? "Report salvato sul computer." : "");
        settle();

        const double cw = width - 210;
        QCOMPARE(double(window->content_width()), cw);
        QCOMPARE(scene_rect(named("content_column")), QRectF(210, 0, cw, height));
        // The page takes what the band, the panel and the strip leave: at 900×650 with both shown
        // that is 650 − 14 − 78 − 34 = 524 px.
        const double page_height = height - 14 - (panel ? 78 : 0) - (strip ? 34 : 0);
        QCOMPARE(scene_rect(page(0)), QRectF(210, 0, cw, page_height));
        QCOMPARE(scene_rect(named("band")), QRectF(210, page_height, cw, 14));
        QQuickItem* notice = named("saved_notice_slot");
        QQuickItem* status = named("status_slot");
        // A slot's item is non-null only while its panel or strip is loaded, so a hidden one takes
        // no room.
        QCOMPARE(notice->property("item").value<QQuickItem*>() != nullptr, panel);
        QCOMPARE(status->property("item").value<QQuickItem*>() != nullptr, strip);
        if (panel) QCOMPARE(scene_rect(notice), QRectF(210, page_height + 14, cw, 78));
        // The strip sits under the band, and under the panel too when the panel is shown.
        if (strip) QCOMPARE(scene_rect(status), QRectF(210, page_height + 14 + (panel ? 78 : 0), cw, 34));
    }

    void a_new_window_holds_only_the_home_page()
    {
        // Only the home page is built at start, and neither the panel nor the strip is loaded.
        QCOMPARE(present_pages(), QList<int>{0});
        QVERIFY(!named("saved_notice_slot")->property("item").value<QQuickItem*>());
        QVERIFY(!named("status_slot")->property("item").value<QQuickItem*>());
    }

    // A page is built on arrival, kept (same instance, same scroll) when chosen again, and
    // built anew, scrolled to the top, when it is visited again.
    void pages_live_while_current()
    {
        // Navigation is installed so that pressing a side button really changes the page.
        install_navigation(*window);
        press("Registro");
        QCOMPARE(present_pages(), QList<int>{4});
        QPointer<QQuickItem> first = page(4);
        QQuickItem* flickable = find_class(first, "QQuickFlickable");
        QVERIFY(flickable);
        // A page long enough to scroll.
        flickable->setProperty("contentHeight", 5000.0);
        flickable->setProperty("contentY", 40.0);

        window->set_saved_notice_visible(true);
        settle();
        QVERIFY(named("saved_notice_slot")->property("item").value<QQuickItem*>());
        // Choosing the current page again keeps the same page item and its scroll offset, but the
        // navigation handler still closes the panel.
        press("Registro");
        QCOMPARE(page(4), first.data());
        QCOMPARE(flickable->property("contentY").toDouble(), 40.0);
        QVERIFY(!named("saved_notice_slot")->property("item").value<QQuickItem*>());

        press("Home");
        QCOMPARE(present_pages(), QList<int>{0});
        // The old page may go away after a delay, so its pointer is polled until it is null.
        QTRY_VERIFY(first.isNull());
        press("Registro");
        QVERIFY(page(4));
        // The rebuilt page starts at the top, showing the old offset was not carried over.
        QCOMPARE(find_class(page(4), "QQuickFlickable")->property("contentY").toDouble(), 0.0);
    }

    void every_page_can_be_reached_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("title");
        const QStringList titles = {"Dal controllo alle azioni, tutto sul tuo computer.", "Controllo guidato AI Act",
                                    "Controlla un'operazione", "Controllo automatico", "Registro locale", "Normativa",
                                    "Guida rapida", "Feedback", "Versione Aziende"};
        // The row tag is the page number; the title is text that must appear somewhere on that
        // page.
        for (int i = 0; i < titles.size(); ++i) QTest::newRow(qPrintable(QString::number(i))) << i << titles[i];
    }
    void every_page_can_be_reached()
    {
        QFETCH(int, number);
        QFETCH(QString, title);
        // Set directly without navigation; the page must fill the content column's width.
        window->set_current_page(number);
        settle();
        QCOMPARE(present_pages(), QList<int>{number});
        QCOMPARE(scene_rect(page(number)).width(), double(window->content_width()));
        bool has_title = false;
        visit_items(page(number), [&](QQuickItem* item) {
            if (item->property("text").toString() == title) has_title = true;
        });
        QVERIFY(has_title);
    }

    // Everything one handler writes takes effect together, after it returns: of several
    // writes of current_page only the last builds a page.
    void one_handlers_writes_take_effect_together()
    {
        // The spies count loads of slots 3 and 1, showing whether each page was ever built.
        QSignalSpy built_3(named("page_slot_3"), SIGNAL(loaded()));
        QSignalSpy built_1(named("page_slot_1"), SIGNAL(loaded()));
        QPointer<QQuickItem> home = page(0);
        QList<int> seen_during_handler;
        window->on_restart_check([&] {
            window->set_current_page(3);
            window->set_saved_notice_visible(true);
            window->set_current_page(1);
            window->set_status_text("Percorso azzerato.");
            // Inside the handler nothing has changed yet: the pages are still just {0}.
            seen_during_handler = present_pages();
        });
        emit_signal(window->root(), "restart_check");
        QCOMPARE(seen_during_handler, QList<int>{0});
        settle();
        // After settle only the last written page exists; page 3, written in between, was never
        // built.
        QCOMPARE(present_pages(), QList<int>{1});
        QCOMPARE(built_3.count(), 0);
        QCOMPARE(built_1.count(), 1);
        // The panel and strip writes made in the same handler also took effect.
        QVERIFY(named("saved_notice_slot")->property("item").value<QQuickItem*>());
        QVERIFY(named("status_slot")->property("item").value<QQuickItem*>());
    }

    void a_page_number_outside_0_to_8_shows_no_page_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("9") << 9;
        QTest::newRow("-1") << -1;
    }
    void a_page_number_outside_0_to_8_shows_no_page()
    {
        // Both rows fall outside 0 to 8, one above and one below.
        QFETCH(int, number);
        // A status text is set so the strip's position can be checked when no page is shown.
        window->set_status_text("Stato");
        window->set_current_page(number);
        settle();
        QCOMPARE(present_pages(), QList<int>{});
        // The band then stands at the top of the column, the strip under it.
        QCOMPARE(scene_rect(named("band")).top(), 0.0);
        QCOMPARE(scene_rect(named("status_slot")).top(), 14.0);
        // A valid number afterwards must bring a page back.
        window->set_current_page(2);
        settle();
        QCOMPARE(present_pages(), QList<int>{2});
    }

    void status_strip_follows_status_text()
    {
        window->set_status_text("Primo esito.");
        settle();
        QPointer<QQuickItem> strip = named("status_slot")->property("item").value<QQuickItem*>();
        QVERIFY(strip);
        QCOMPARE(colour(strip), QColor("#173F78"));
        QQuickItem* text = find_named(strip, "status");
        QCOMPARE(text->property("text").toString(), QStringLiteral("Primo esito."));
        QCOMPARE(colour(text), QColor("#F4F7FF"));

        // 400 extra characters make the text far longer than any window width, so it has to be
        // cut.
        const QString long_status = QStringLiteral("Secondo esito, molto più lungo della striscia: ") + QString(400, 'x');
        window->set_status_text(long_status.toStdString());
        settle();
        // Changing the text keeps the same strip item instead of building a new one.
        QCOMPARE(named("status_slot")->property("item").value<QQuickItem*>(), strip.data());
        QCOMPARE(text->property("lineCount").toInt(), 1);
        // The text stays on one line and keeps its natural height.
        QCOMPARE(text->height(), text->property("implicitHeight").toDouble());
        // Cut with "…", and whole under the pointer.
        QVERIFY(text->property("truncated").toBool());
        // The whole text counts as shown when some other visible item carries it, such as a
        // tooltip.
        const auto tip_shows_whole = [&] {
            bool found = false;
            visit_items(win()->contentItem(), [&](QQuickItem* item) {
                if (item != text && item->isVisible() && item->property("text").toString() == long_status) found = true;
            });
            return found;
        };
        QVERIFY(!tip_shows_whole());
        QTest::mouseMove(win(), centre_of(text));
        // The tip appears only after the pointer rests over the text, so the check is polled.
        QTRY_VERIFY(tip_shows_whole());

        window->set_status_text("");
        settle();
        QVERIFY(!named("status_slot")->property("item").value<QQuickItem*>());
        // With the strip gone the page gets back its height: the window height minus the 14 px
        // band.
        QCOMPARE(scene_rect(page(0)).height(), win()->height() - 14.0);
    }

    // The title and the notice stand where the panel's rule puts them on the first showing
    // of a run as on every later one: the height they leave is shared between their boxes.
    void saved_notice_panel_has_one_layout()
    {
        window->set_saved_notice_text("File: /home/utente/Documents/Velmora EU/velmora-eu-report.txt");
        QList<QRectF> notices;
        // The panel is shown and hidden twice; both showings must lay out the same.
        for (int showing = 0; showing < 2; ++showing) {
            window->set_saved_notice_visible(true);
            settle();
            QQuickItem* panel = named("saved_notice_slot")->property("item").value<QQuickItem*>();
            QVERIFY(panel);
            QQuickItem* title = find_named(panel, "title");
            QQuickItem* notice = find_named(panel, "notice");
            // The 58 px inner height less a 3 px gap and both texts' heights, halved, is the spare
            // room; with texts 16 and 20 px high that gives (58 − 3 − 16 − 20) / 2 = 9.5.
            const double spare = (58 - 3 - title->implicitHeight() - notice->implicitHeight()) / 2;
            QVERIFY(spare > 0);
            QCOMPARE(scene_rect(title).top(), scene_rect(panel).top() + 10);
            // The notice starts after the 10 px top margin, the title, the spare room and the 3 px
            // gap.
            QCOMPARE(scene_rect(notice).top(), scene_rect(panel).top() + 10 + title->implicitHeight() + spare + 3);
            notices << scene_rect(notice);
            window->set_saved_notice_visible(false);
            settle();
        }
        QCOMPARE(notices[0], notices[1]);
    }

    // A long path wraps inside the panel, which keeps its 78 px; "OK" closes it and leaves
    // the status strip alone.
    void saved_notice_panel_wraps_and_closes()
    {
        // The path is long enough that it cannot fit on one line at 900 px.
        const std::string path = "File: /home/utente-con-un-nome-lungo/Documents/Velmora EU/Fascicoli/"
                                 "VEU-20260802-123456-abcdefabcdefabcdefabcdefabcdefabcdef/"
                                 "report-con-un-nome-ancora-più-lungo-che-non-entra-in-una-riga.txt";
        win()->resize(900, 650);
        window->set_saved_notice_text(path);
        window->set_saved_notice_visible(true);
        window->set_status_text("Report salvato sul computer.");
        settle();
        QQuickItem* panel = named("saved_notice_slot")->property("item").value<QQuickItem*>();
        QVERIFY(panel);
        QCOMPARE(colour(panel), QColor("#FFCC00"));
        QCOMPARE(panel->height(), 78.0);
        QQuickItem* title = find_named(panel, "title");
        QCOMPARE(title->property("text").toString(), QStringLiteral("REPORT SALVATO"));
        QCOMPARE(colour(title), QColor("#061B46"));
        QQuickItem* notice = find_named(panel, "notice");
        QCOMPARE(notice->property("text").toString(), QString::fromStdString(path));
        // More than one line shows the notice wrapped instead of overflowing.
        QVERIFY(notice->property("lineCount").toInt() > 1);
        const QRectF column = scene_rect(find_named(panel, "text_column"));
        const QRectF button = scene_rect(find_named(panel, "ok_button"));
        QVERIFY(scene_rect(notice).left() >= column.left());
        QVERIFY(notice->property("contentWidth").toDouble() <= column.width());
        // The text column ends at least 12 px before the OK button; the 0.5 px allows for
        // rounding.
        QVERIFY(column.right() + 12 <= button.left() + 0.5);
        QCOMPARE(button.height(), 58.0);
        QCOMPARE(button.right(), scene_rect(panel).right() - 10);

        // Clicking OK writes saved_notice_visible back to false but keeps the notice text and the
        // status strip.
        click(win(), find_named(panel, "ok_button"));
        settle();
        QCOMPARE(window->saved_notice_visible(), false);
        QVERIFY(!named("saved_notice_slot")->property("item").value<QQuickItem*>());
        QCOMPARE(window->status_text(), std::string("Report salvato sul computer."));
        QVERIFY(named("status_slot")->property("item").value<QQuickItem*>());
        QCOMPARE(window->saved_notice_text(), path);
    }

    // Data texts are shown as they are, never as markup.
    void texts_starting_with_markup_are_shown_literally()
    {
        // The text starts with a tag, which QML text would otherwise treat as rich text.
        const std::string markup = "<b>grassetto</b> <img src=\"http://example.invalid/x.png\">";
        window->set_status_text(markup);
        window->set_saved_notice_text(markup);
        window->set_saved_notice_visible(true);
        settle();
        for (const char* slot : {"status_slot", "saved_notice_slot"}) {
            QQuickItem* holder = named(slot)->property("item").value<QQuickItem*>();
            QQuickItem* text = find_named(holder, slot == std::string("status_slot") ? "status" : "notice");
            QCOMPARE(text->property("text").toString(), QString::fromStdString(markup));
            // A textFormat of 0 means plain text.
            QCOMPARE(text->property("textFormat").toInt(), 0);  // Text.PlainText
            // The tags take room of their own: the shown text is wider than "grassetto".
            const double shown = text->property("implicitWidth").toDouble();
            // Setting just the word measures its width alone; the full text shown literally must
            // be more than three times as wide.
            text->setProperty("text", QStringLiteral("grassetto"));
            QVERIFY(shown > 3 * text->property("implicitWidth").toDouble());
        }
    }
};

// Builds the application and runs every private slot of the class as a test.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
