// The standard controls in the window's navy: the name field, focused or not, the report
// area, the drop-downs with their lists, and the text menu with its disabled entries dimmed.

#include <QTest>

#include <memory>

#include "ui_support.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;

namespace {

const QColor field_background("#0A2354");
const QColor field_border("#315B9C");
const QColor focus_border("#6EA8FF");
const QColor light_text("#F4F7FF");
const QColor popup_background("#0B2D66");
const QColor dimmed_text("#6B7C9A");

QQuickItem* background_of(const QQuickItem* control)
{
    return control->property("background").value<QQuickItem*>();
}

QList<QQuickItem*> visible_of_class(QQuickItem* root, const char* class_name)
{
    QList<QQuickItem*> out;
    visit_items(root, [&](QQuickItem* item) {
        if (item->inherits(class_name) && item->isVisible()) out << item;
    });
    return out;
}

}  // namespace

class ThemeTest : public QObject {
    Q_OBJECT

    std::shared_ptr<QtWindow> window;

    QQuickWindow* win() const { return quick(*window); }

    void settle() const
    {
        QTest::qWait(0);
        QQuickTest::qWaitForPolish(win());
    }

    // With VELMORA_LAYOUT_SHOTS set, a picture of the window for a person to look at.
    void shot(const char* name) const
    {
        const QString folder = qEnvironmentVariable("VELMORA_LAYOUT_SHOTS");
        if (!folder.isEmpty()) win()->grabWindow().save(folder + QStringLiteral("/theme-%1.png").arg(name));
    }

    QQuickItem* show_page(int number)
    {
        window->set_current_page(number);
        settle();
        return page_in_slot(win()->contentItem(), number);
    }

private slots:
    void initTestCase() { Warnings::install(); }
    void init() { window = open_window(); }
    void cleanup()
    {
        window.reset();
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // Navy with light text before and while it has the focus; only the border turns blue.
    void name_field_stays_navy_when_focused()
    {
        QQuickItem* field = find_named(show_page(2), "system_name");
        window->set_op_system("Assistente clienti");
        settle();
        for (bool focused : {false, true}) {
            if (focused) click(win(), field);
            settle();
            QCOMPARE(field->hasActiveFocus(), focused);
            QQuickItem* body = background_of(field);
            QCOMPARE(colour(body), field_background);
            QCOMPARE(border_colour(body), focused ? focus_border : field_border);
            QCOMPARE(colour(field), light_text);
        }
        shot("focused-field");
    }

    void report_area_is_navy()
    {
        window->set_report_text("VELMORA EU — REPORT COMPLETO DEL CONTROLLO AI ACT\n\nRisultato: SÌ");
        QQuickItem* page = show_page(1);
        QQuickItem* area = find_named(page, "report_area");
        QVERIFY(area);
        // The box the report scrolls in draws the field.
        QCOMPARE(colour(background_of(find_named(page, "report_view"))), field_background);
        QCOMPARE(colour(area), light_text);
    }

    // The drop-down and its open list: navy, light entries.
    void selector_and_its_list_are_navy()
    {
        QQuickItem* page = show_page(1);
        QQuickItem* selector = find_named(page, "use_selector_slot")->property("item").value<QQuickItem*>();
        QCOMPARE(colour(background_of(selector)), field_background);
        click(win(), selector);
        settle();
        QObject* popup = selector->property("popup").value<QObject*>();
        QTRY_VERIFY(popup->property("opened").toBool());
        QCOMPARE(colour(popup->property("background").value<QQuickItem*>()), popup_background);
        const QList<QQuickItem*> entries = visible_of_class(popup->property("contentItem").value<QQuickItem*>(),
                                                            "QQuickItemDelegate");
        QVERIFY(!entries.isEmpty());
        for (QQuickItem* entry : entries)
            QCOMPARE(colour(entry->property("contentItem").value<QQuickItem*>()), light_text);
        QTest::mouseMove(win(), centre_of(entries.value(2)));
        settle();
        shot("selector-list");
        QTest::keyClick(win(), Qt::Key_Escape);
    }

    // With nothing selected in an empty field, Cut, Copy and Select All are dimmed, and stay
    // so under the pointer: no lighter band.
    void text_menu_dims_disabled_entries()
    {
        QQuickItem* field = find_named(show_page(2), "system_name");
        QTest::mouseClick(win(), Qt::RightButton, Qt::NoModifier, centre_of(field));
        settle();
        QList<QQuickItem*> entries;
        QTRY_VERIFY((entries = visible_of_class(win()->contentItem(), "QQuickMenuItem")).size() == 4);
        for (QQuickItem* entry : entries) {
            QTest::mouseMove(win(), centre_of(entry));
            settle();
            const QColor text = colour(entry->property("contentItem").value<QQuickItem*>());
            const QColor band = colour(background_of(entry));
            if (entry->isEnabled()) {
                QCOMPARE(text, light_text);
            } else {
                QCOMPARE(text, dimmed_text);
                QCOMPARE(band.alpha(), 0);
            }
        }
        shot("text-menu");
        QTest::keyClick(win(), Qt::Key_Escape);
    }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
