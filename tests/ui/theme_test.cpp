// The standard controls in the window's navy: the name field, focused or not, the report
// area, the drop-downs with their lists, and the text menu with its disabled entries dimmed.

#include <QTest>

#include <algorithm>
#include <cmath>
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

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour with its alpha laid over an opaque one.
QColor over(const QColor& top, const QColor& under)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

// The nearest opaque rectangle behind an item: what its own fill is laid over.
QColor backdrop(const QQuickItem* item)
{
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (up->inherits("QQuickRectangle") && colour(up).alpha() == 255) return colour(up);
    return QColor();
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
    void initTestCase()
    {
        Warnings::install();
        enable_hover();
    }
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
        // The page opens with the focus just before its first field: take it to the side column
        // to see the field without.
        settle();
        find_button(win()->contentItem(), "Home")->forceActiveFocus();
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

    void focus_frame_stands_out_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("pressed_too");
        QTest::newRow("OK on the saved-file panel") << "OK" << true;
        QTest::newRow("side-column entry") << "Registro" << false;
    }

    // The frame that shows the keyboard focus on a button stands out at least 3:1 from the
    // fills on either side of it: the button's own fill at rest, under the pointer and (for
    // "OK") held down, and the fill around the button.
    void focus_frame_stands_out()
    {
        QFETCH(QString, button);
        QFETCH(bool, pressed_too);
        window->set_saved_notice_text("File: C:/Users/Utente/Documents/velmora-eu/velmora-eu-report.txt");
        window->set_saved_notice_visible(true);
        settle();
        QQuickItem* control = find_button(win()->contentItem(), button);
        QVERIFY(control);
        control->forceActiveFocus(Qt::TabFocusReason);
        settle();
        QQuickItem* frame = find_named(win()->contentItem(), "focus_frame");
        QVERIFY(frame && frame->isVisible() && frame->parentItem() == control);
        const QColor around = backdrop(control);
        QVERIFY(around.isValid());

        QStringList faults;
        auto check = [&](const char* state) {
            const QColor edge = border_colour(frame);
            QQuickItem* body = background_of(control);
            QList<QColor> fills = {around};
            // (The style's border under the pointer lies exactly under the frame.)
            if (body->isVisible()) fills << over(colour(body), around);
            for (const QColor& fill : fills)
                if (contrast(edge, fill) < 3.0)
                    faults << QStringLiteral("%1: frame %2 on %3, %4:1")
                                  .arg(QString::fromLatin1(state), edge.name(), fill.name())
                                  .arg(contrast(edge, fill), 0, 'f', 2);
        };
        QTest::mouseMove(win(), QPoint(2, win()->height() - 2));
        settle();
        check("at rest");
        QTest::mouseMove(win(), centre_of(control));
        settle();
        QVERIFY(control->property("hovered").toBool());
        check("under the pointer");
        if (pressed_too) {
            QTest::keyPress(win(), Qt::Key_Space);
            settle();
            QVERIFY(control->property("down").toBool());
            check("held down");
            QTest::keyRelease(win(), Qt::Key_Space);
            settle();
        }
        shot("focus-frame");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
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
