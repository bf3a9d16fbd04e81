// The shared components as the pages use them: looks, hover, disabled state, toggling.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include "ui_support.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;


// Each test builds the real main window first, so that the module and the style are loaded, then
// creates the harness window on that window's QML engine. The harness components therefore resolve
// exactly as they do on the pages. Both windows are rebuilt for every test function and every data
// row, so a state left by one row cannot reach the next.
class ComponentsTest : public QObject {
    Q_OBJECT

    std::shared_ptr<QtWindow> window;  // loads the module and the style
    // The harness window created from components_harness.qml in init. It is owned here and
    // released in cleanup before the main window, because it was created on the main window's
    // engine.
    std::unique_ptr<QObject> stage;

    // The harness root must be a Window for this cast to give a usable pointer. init checks that
    // the window is exposed before any test reads it.
    QQuickWindow* win() const { return qobject_cast<QQuickWindow*>(stage.get()); }
    // Searches by objectName from the harness's content item, so any component placed anywhere in
    // the harness can be reached by its name.
    QQuickItem* named(const char* name) const { return find_named(win()->contentItem(), QString::fromLatin1(name)); }
    // Looks for a named child inside a named component. For example, part("action", "body") is the
    // background of the button named "action", whose fill and border the tests read.
    QQuickItem* part(const char* owner, const char* name) const { return find_named(named(owner), QString::fromLatin1(name)); }

    // Moves the pointer to a fixed spot first, so that hover left over from an earlier step ends
    // before the item is entered again. The event loop then runs so that the hover bindings update
    // before any colour is read.
    void hover(const QQuickItem* item, bool over) const
    {
        QTest::mouseMove(win(), QPoint(690, 390));
        if (over) QTest::mouseMove(win(), centre_of(item));
        QCoreApplication::processEvents();
    }

private slots:
    // Installed once for the whole run, so that cleanup can fail any test during which a warning
    // was emitted.
    void initTestCase() { Warnings::install(); }

    void init()
    {
        auto created = velmora::app::create_main_window();
        // The error text is read only when creation failed; on success the message is an empty
        // string.
        QVERIFY2(created, created ? "" : created.error().c_str());
        window = created.value();
        QQmlComponent component(qmlEngine(window->root()),
                                QUrl::fromLocalFile(QStringLiteral(UI_TEST_DIR "/components_harness.qml")));
        // create() returns null when the harness fails to load or build, and errorString then
        // holds the reason reported in the check below.
        stage.reset(component.create());
        QVERIFY2(stage, qPrintable(component.errorString()));
        // Waiting for exposure and then for polish means sizes and scene positions are final
        // before the first comparison.
        QVERIFY(QTest::qWaitForWindowExposed(win()));
        QQuickTest::qWaitForPolish(win());
    }

    // The harness goes first because it lives on the main window's engine. Processing events
    // afterwards delivers the pending deletions, so warnings raised during teardown are still
    // caught by the check that follows.
    void cleanup()
    {
        stage.reset();
        window.reset();
        QCoreApplication::processEvents();
        VELMORA_EXPECT_NO_WARNINGS();
    }

    void text_components_keep_their_look()
    {
        QQuickItem* header = named("header");
        QCOMPARE(colour(header), QColor("#F4F7FF"));
        QCOMPARE(header->property("font").value<QFont>().pixelSize(), 24);
        QCOMPARE(header->property("font").value<QFont>().weight(), QFont::Bold);

        QQuickItem* card = named("card");
        QCOMPARE(colour(card), QColor("#AEBED8"));
        QCOMPARE(card->property("font").value<QFont>().pixelSize(), 13);
        QCOMPARE(card->property("font").value<QFont>().weight(), QFont::Normal);
        QCOMPARE(card->property("lineCount").toInt(), 1);

        // A page may wrap it, enlarge it and colour it.
        QQuickItem* wrapped = named("wrapped_card");
        QCOMPARE(colour(wrapped), QColor("#E6EFFF"));
        QCOMPARE(wrapped->property("font").value<QFont>().pixelSize(), 14);
        // More than one line, and an implicit height above two 14 px lines, show that the page's
        // wrapping really enlarged the item.
        QVERIFY(wrapped->property("lineCount").toInt() > 1);
        QVERIFY(wrapped->property("implicitHeight").toDouble() > 2 * 14);
    }

    // Four rows cover every mix of enabled and hovered. A disabled button shows the same colours
    // whether the pointer is over it or not, and it takes no click.
    void gradient_button_states_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("border");
        QTest::addColumn<QColor>("label");
        QTest::addColumn<int>("clicks");
        QTest::newRow("enabled") << true << false << QColor("#1E6B3A") << QColor("#2A8A4C") << QColor("#F4F7FF") << 1;
        QTest::newRow("enabled, hovered") << true << true << QColor("#2A8A4C") << QColor("#2A8A4C") << QColor("#F4F7FF") << 1;
        QTest::newRow("disabled") << false << false << QColor("#35415A") << QColor("#56617A") << QColor("#9DA8BC") << 0;
        QTest::newRow("disabled, hovered") << false << true << QColor("#35415A") << QColor("#56617A") << QColor("#9DA8BC") << 0;
    }
    // The button's fixed size of 180 by 38 is checked first. The harness property action_enabled
    // drives the button's enabled state, as the disabled rows' expected colours and zero clicks
    // show.
    void gradient_button_states()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, hovered);
        QFETCH(QColor, fill);
        QFETCH(QColor, border);
        QFETCH(QColor, label);
        QFETCH(int, clicks);
        QQuickItem* button = named("action");
        QCOMPARE(QSizeF(button->width(), button->height()), QSizeF(180, 38));
        stage->setProperty("action_enabled", enabled);
        hover(button, hovered);
        QQuickItem* body = part("action", "body");
        QCOMPARE(colour(body), fill);
        QCOMPARE(border_colour(body), border);
        QCOMPARE(colour(part("action", "label")), label);
        QCOMPARE(body->property("radius").toDouble(), 5.0);

        // The spy is connected just before the click, so it counts only that click: 1 when
        // enabled, 0 when disabled.
        QSignalSpy clicked(button, SIGNAL(clicked()));
        click(win(), button);
        QCOMPARE(clicked.count(), clicks);
    }

    // Going from disabled back to enabled must bring back the enabled fill, the label colour and
    // clicks, so the disabled look is not kept once it has been shown.
    void gradient_button_comes_back_from_disabled()
    {
        QQuickItem* button = named("action");
        stage->setProperty("action_enabled", false);
        QCOMPARE(colour(part("action", "body")), QColor("#35415A"));
        stage->setProperty("action_enabled", true);
        QCOMPARE(colour(part("action", "body")), QColor("#1E6B3A"));
        QCOMPARE(colour(part("action", "label")), QColor("#F4F7FF"));
        QSignalSpy clicked(button, SIGNAL(clicked()));
        click(win(), button);
        QCOMPARE(clicked.count(), 1);
    }

    // The pressed state keeps the hover colour rather than showing a colour of its own. The spy is
    // created between press and release, so a count of 1 shows that clicked is emitted on release.
    void link_button_hover_and_label()
    {
        QQuickItem* button = named("link");
        QQuickItem* body = part("link", "body");
        QCOMPARE(button->height(), 38.0);
        QCOMPARE(border_colour(body), QColor("#315B9C"));
        hover(button, false);
        QCOMPARE(colour(body), QColor("#102F63"));
        hover(button, true);
        QCOMPARE(colour(body), QColor("#173F78"));
        QTest::mousePress(win(), Qt::LeftButton, Qt::NoModifier, centre_of(button));
        QCOMPARE(colour(body), QColor("#173F78"));
        QSignalSpy clicked(button, SIGNAL(clicked()));
        QTest::mouseRelease(win(), Qt::LeftButton, Qt::NoModifier, centre_of(button));
        QCOMPARE(clicked.count(), 1);

        // The label sits 14 px in from either side and stays on one line.
        QQuickItem* label = part("link", "label");
        // If the button spans 0 to 200 in the scene, the label must span 14 to 186 at the same
        // height.
        QCOMPARE(scene_rect(label), scene_rect(button).adjusted(14, 0, -14, 0));
        QCOMPARE(label->property("lineCount").toInt(), 1);
        QCOMPARE(colour(label), QColor("#F4F7FF"));
    }

    // A click anywhere along the row toggles it; a second click clears it.
    void check_row_toggles_anywhere_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("box") << "box";
        QTest::newRow("label") << "label";
        QTest::newRow("filler") << "filler";
    }
    // Each row clicks 2 px inside the right edge and 4 px below the top of its target, so a click
    // at the far end of the box, the label or the filler must toggle the whole row. The stage's
    // linked property must follow checked in both directions.
    void check_row_toggles_anywhere()
    {
        QFETCH(QString, where);
        QQuickItem* row = named("row");
        QQuickItem* target = part("row", qPrintable(where));
        QVERIFY(target);
        QQuickItem* box = part("row", "box");
        QQuickItem* tick = part("row", "tick");
        QCOMPARE(colour(box), QColor(Qt::transparent));
        QCOMPARE(tick->property("text").toString(), QString());

        click(win(), target, QPointF(target->width() - 2, 4));
        QCOMPARE(row->property("checked").toBool(), true);
        QCOMPARE(stage->property("linked").toBool(), true);
        QCOMPARE(colour(box), QColor("#6EA8FF"));
        QCOMPARE(tick->property("text").toString(), QStringLiteral("✓"));
        QCOMPARE(colour(tick), QColor("#03143A"));

        click(win(), target, QPointF(target->width() - 2, 4));
        QCOMPARE(row->property("checked").toBool(), false);
        QCOMPARE(stage->property("linked").toBool(), false);
        QCOMPARE(colour(box), QColor(Qt::transparent));
    }

    // The first click sets checked from inside the row. Later writes to linked from outside must
    // still reach the row, in both directions. The box is 18 by 18 at (10, 240), and the label
    // starts after it plus a 10 px gap: 10 + 18 + 10 = 38.
    void check_row_follows_its_linked_property()
    {
        QQuickItem* row = named("row");
        click(win(), row);  // a click first, then changes from elsewhere
        QCOMPARE(stage->property("linked").toBool(), true);
        stage->setProperty("linked", false);
        QCOMPARE(row->property("checked").toBool(), false);
        stage->setProperty("linked", true);
        QCOMPARE(row->property("checked").toBool(), true);
        QCOMPARE(colour(part("row", "box")), QColor("#6EA8FF"));

        QQuickItem* box = part("row", "box");
        QCOMPARE(scene_rect(box), QRectF(10, 240, 18, 18));
        QCOMPARE(border_colour(box), QColor("#AEBED8"));
        QCOMPARE(scene_rect(part("row", "label")).left(), 10 + 18 + 10.0);
        QCOMPARE(row->height(), 28.0);
    }

    // Clicking a component must leave it without active focus. The component's name is the failure
    // message, so the report shows which one took the focus.
    void components_never_take_the_focus()
    {
        for (const char* name : {"action", "link", "row"}) {
            click(win(), named(name));
            QVERIFY2(!named(name)->hasActiveFocus(), name);
        }
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file rather than
// in a header.
QTEST_MAIN(ComponentsTest)
#include "components_test.moc"
