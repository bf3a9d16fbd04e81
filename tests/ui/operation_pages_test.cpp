// The operation check page with its result panel, and the automatic check page, as loaded
// from the real QML: the form's two-way fields, the blocks shown for each property value,
// the callbacks of every button, the fixed heights and widths, and the real handlers.

#include <QClipboard>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <filesystem>
#include <memory>

#include "app/wiring.h"
#include "compliance/register/session.h"
#include "ui_support.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;

namespace {

// Each callback handler the pages can reach records "name" or "navigate(page)".
void install_recording_handlers(QtWindow& window, QStringList& calls)
{
    // Each lambda captures the list by reference, so the list must outlive the window's handlers.
    // The fixture keeps it as a member and drops the window in cleanup. The navigate entry carries
    // the page number, so a test can tell which page a button asked for.
    window.on_navigate([&calls](std::int32_t page) { calls << QStringLiteral("navigate(%1)").arg(page); });
    window.on_get_operation_result([&calls] { calls << QStringLiteral("get_operation_result"); });
    window.on_save_monitoring_report([&calls] { calls << QStringLiteral("save_monitoring_report"); });
    window.on_switch_automatic_check([&calls] { calls << QStringLiteral("switch_automatic_check"); });
    window.on_prepare_linking([&calls] { calls << QStringLiteral("prepare_linking"); });
}

// The visible text item showing exactly this text, or null.
QQuickItem* text_item(QQuickItem* root, const QString& text)
{
    // The first match wins. The !found guard keeps any later item with the same text from
    // replacing it, since the visitor runs over the whole tree.
    QQuickItem* found = nullptr;
    visit_items(root, [&](QQuickItem* item) {
        // Only visible QQuickText items count. A hidden copy of a label, or an editable text with
        // the same content, is never returned.
        if (!found && item->inherits("QQuickText") && item->isVisible() && item->property("text").toString() == text)
            found = item;
    });
    return found;
}

// Every non-empty text the page draws, in the order of its element tree.
QStringList texts_in_order(QQuickItem* root)
{
    // Test expectations compare this list with QCOMPARE, so its order is the visiting order of
    // visit_items. Reordering elements in the QML changes the expected list.
    QStringList texts;
    visit_items(root, [&](QQuickItem* item) {
        // Only this item is skipped when it is hidden. Empty strings are dropped below, so a
        // placeholder-less field or a blank label adds no entry.
        if (!item->isVisible()) return;
        // A button's label is a text of its own; a selectable text counts as a text.
        if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
            // QQuickTextEdit is included so that the read-only, selectable folder path shows up as
            // one of the page's texts.
            const QString text = item->property("text").toString();
            if (!text.isEmpty()) texts << text;
        }
    });
    return texts;
}

QPointF position_in(const QQuickItem* item, const QQuickItem* ancestor)
{
    // Maps the item's top-left corner into the ancestor's coordinates. Layout checks can then
    // state offsets relative to a card or column, whatever lies in between.
    return item->mapToItem(ancestor, QPointF(0, 0));
}

// Types the text into the item that has the keyboard focus, one key press per character.
void type_text(QQuickWindow* window, const QString& text)
{
    // Key_unknown with the character as event text delivers it as text input rather than as a key
    // code. Non-ASCII letters such as è therefore reach the field unchanged.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Reads the QML font property as a QFont, so that weight, pixel size and family can be compared.
QFont font_of(const QQuickItem* item) { return item->property("font").value<QFont>(); }

// Colours the page's texts and lines are compared against exactly, through QColor equality.
const QColor accent("#6EA8FF");
const QColor caution("#FFCC00");
const QColor main_text("#F4F7FF");
const QColor muted("#AEBED8");

// The only rejected-files text shown in the muted colour. Any other value, including this one with
// a trailing blank, uses the caution colour.
const QString no_rejected = QStringLiteral("Nessun file rifiutato.");
// Four lines separated by newlines. The panel test relies on it needing at least four lines and
// fitting the panel's fixed height without growth.
const QString sample_detail = QStringLiteral(
    "RISULTATO: NO\nDECISIONE: Operazione bloccata\n"
    "Motivo: Decisione su una persona senza supervisione umana (AI Act artt. 14 e 26).\n"
    "Azione: non eseguire l'azione finché la causa non è risolta.");

// The six rows of the operation form and the window property each is linked to.
const QList<QPair<QString, QByteArray>> statement_rows = {
    {"Influenza una persona", "op_affects_person"},
    {"Fa interagire una persona con un sistema di intelligenza artificiale", "op_ai_interaction"},
    {"Pubblica contenuti creati dall'intelligenza artificiale", "op_public_ai_content"},
    {"È prevista una persona che controlla", "op_human_oversight"},
    {"La persona sa che sta interagendo con l'intelligenza artificiale", "op_disclosure"},
    {"Il contenuto è indicato chiaramente come creato dall'intelligenza artificiale", "op_labelled"},
};

}  // namespace

// Test fixture. Each test gets a fresh window from init. Page slots are numbered as the window
// numbers them: 2 is the operation check, 3 is the automatic check, and 0, 5 and 6 are other pages
// reached by navigation.
class OperationPagesTest : public QObject {
    Q_OBJECT

    std::shared_ptr<QtWindow> window;
    // Filled by the recording handlers and cleared in init, so each test sees only its own calls.
    QStringList calls;

    QQuickWindow* win() const { return quick(*window); }
    QQuickItem* content() const { return win()->contentItem(); }

    // The item shown in the given slot of the window content, or null when that page is not built.
    QQuickItem* page(int slot) const { return page_in_slot(content(), slot); }

    // Runs pending events, then waits for the Quick window's polish pass. Geometry read afterwards
    // reflects the latest property changes.
    void settle() const
    {
        QCoreApplication::processEvents();
        // Without the polish wait, widths, heights and positions could still be the values from
        // before a resize or property change.
        QQuickTest::qWaitForPolish(win());
    }

    // Shows a page at a window size; the page's items are laid out on return.
    QQuickItem* open_page(int number, int width = 1920, int height = 1080) const
    {
        // The resize comes before the page switch, so the page is built and laid out at the
        // requested size. The default 1920 by 1080 gives a page area taller than either page's
        // content.
        win()->resize(width, height);
        window->set_current_page(number);
        settle();
        return page(number);
    }

    QQuickItem* result_panel() const
    {
        // The panel is held in an item called result_slot. Its item property holds the loaded
        // panel, and it is null when the slot holds none, so null means no panel is shown.
        QQuickItem* slot = find_named(page(2), QStringLiteral("result_slot"));
        return slot ? slot->property("item").value<QQuickItem*>() : nullptr;
    }

    QString status() const { return QString::fromStdString(window->status_text()); }

    // Each page scrolls through its first Flickable. Its contentWidth and contentHeight show
    // whether the page scrolls.
    QQuickItem* flickable(int number) const { return find_class(page(number), "QQuickFlickable"); }

    // Statement rows are checkable buttons whose text is the sentence. Matching on checkable keeps
    // ordinary buttons with the same text from being picked.
    QQuickItem* row(const QString& text) const
    {
        QQuickItem* found = nullptr;
        visit_items(page(2), [&](QQuickItem* item) {
            if (!found && item->inherits("QQuickAbstractButton") && item->property("checkable").toBool() &&
                item->property("text").toString() == text)
                found = item;
        });
        return found;
    }

    void press(QQuickItem* root, const QString& text) const
    {
        // QVERIFY2 returns from this helper only, not from the calling test. Its failure is still
        // recorded and ends the test at the next check.
        QQuickItem* button = find_button(root, text);
        QVERIFY2(button, qPrintable(text));
        click(win(), button);
        // Settling after the click lets the bound properties and handlers take effect before the
        // caller reads them.
        settle();
    }

private slots:
    // Installs the warning capture once for the whole run. cleanup then fails a test that produced
    // any warning.
    void initTestCase() { Warnings::install(); }

    void init()
    {
        // Cleared here rather than in cleanup, so a failing test's calls stay visible until the
        // next test starts.
        calls.clear();
        window = open_window();
    }

    void cleanup()
    {
        // Dropping the window and then processing events lets deferred deletions run. Warnings
        // printed while the pages are destroyed are therefore counted for this test.
        window.reset();
        QCoreApplication::processEvents();
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // ---- operation check page

    void operation_page_shows_its_texts_in_order()
    {
        // Default size: the page is taller than its content, so every text is laid out and
        // visible.
        QQuickItem* p = open_page(2);
        const QStringList expected = {
            "Controlla un'operazione",
            "Controllo manuale per tutti. Completa i tre passaggi e leggi cosa fare prima di procedere.",
            "1. Indica il sistema", "* Campi obbligatori", "Nome del sistema", "*", "Es. Assistente clienti",
            "2. Descrivi l'operazione", "Metti la spunta soltanto alle frasi vere.",
            "Cosa fa l'operazione * campo obbligatorio", statement_rows[0].first, statement_rows[1].first,
            statement_rows[2].first, "Protezioni presenti", statement_rows[3].first, statement_rows[4].first,
            statement_rows[5].first, "3. Ottieni il risultato"};
        // The list also fixes which texts are absent. The placeholder appears because the field
        // starts empty, and no result texts appear before a check.
        QCOMPARE(texts_in_order(p), expected);
        QCOMPARE(colour(text_item(p, "1. Indica il sistema")), accent);
        QCOMPARE(colour(text_item(p, "2. Descrivi l'operazione")), accent);
        // The required-field markers and the protections heading share one style: caution colour
        // and bold.
        for (const char* marked : {"* Campi obbligatori", "*", "Cosa fa l'operazione * campo obbligatorio",
                                   "Protezioni presenti"}) {
            QCOMPARE(colour(text_item(p, marked)), caution);
            QCOMPARE(font_of(text_item(p, marked)).weight(), QFont::Bold);
        }
        QCOMPARE(colour(text_item(p, "Nome del sistema")), QColor("#AFC0DB"));
        QCOMPARE(font_of(text_item(p, "Nome del sistema")).weight(), QFont::Normal);
        QQuickItem* section = find_named(p, "form_section");
        QCOMPARE(colour(section), QColor("#0B2D66"));
        QCOMPARE(border_colour(section), QColor("#2455A4"));
        QCOMPARE(section->property("radius").toDouble(), 8.0);
        // The check button is enabled even with an empty form. The handlers refuse incomplete
        // input through the status line instead.
        QVERIFY(find_button(p, "3. Ottieni il risultato")->isEnabled());
    }

    // The fixed heights put every element at its place, before and after the first result.
    void operation_page_layout_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<double>("section_height");
        QTest::addColumn<double>("filler_y");
        QTest::addColumn<double>("content_height");
        // Worked numbers at height 650: the page area is 636, lower than the content. The section
        // at 110 ends at 610, the filler starts 14 lower at 624, ends at 660, and 28 of bottom
        // margin give 688.
        QTest::newRow("no result") << QString() << 500.0 << 624.0 << 688.0;
        // A result makes the section 180 taller, from 500 to 680. The filler and content height
        // move by the same 180, to 804 and 868.
        QTest::newRow("result") << sample_detail << 680.0 << 804.0 << 868.0;
    }
    void operation_page_layout()
    {
        QFETCH(QString, result);
        QFETCH(double, section_height);
        QFETCH(double, filler_y);
        QFETCH(double, content_height);
        // The result is set before the page opens, so the panel is present at the first layout,
        // which is needed for the section to be 680.
        window->set_op_result(result.toStdString());
        window->set_op_verdict("NON PROCEDERE");
        QQuickItem* p = open_page(2, 1920, 650);
        QQuickItem* column = find_named(p, "operation_content");
        // The content column is as wide as the window's content_width, whatever its height.
        const double w = column->width();
        QCOMPARE(w, double(window->content_width()));
        // The page area (650 less the 14 px band) is lower than the content: it scrolls.
        QCOMPARE(column->height(), content_height);
        QCOMPARE(flickable(2)->property("contentHeight").toDouble(), content_height);

        QQuickItem* section = find_named(p, "form_section");
        // Each element of a column at (x, y) in its container, as wide as the column.
        struct Placed {
            QQuickItem* item;
            double y, height;
        };
        // Checks, for each item, its position in the container, its height, and that its width
        // equals the given width. A null item fails at the QVERIFY before being used.
        auto expect_placed = [&](const QList<Placed>& rows, QQuickItem* container, double x, double width) {
            for (const Placed& r : rows) {
                QVERIFY(r.item);
                QCOMPARE(position_in(r.item, container), QPointF(x, r.y));
                QCOMPARE(r.item->width(), width);
                QCOMPARE(r.item->height(), r.height);
            }
        };
        // The column's children sit 28 from its left edge and are w − 56 wide, leaving 28 on each
        // side.
        expect_placed({{text_item(p, "Controlla un'operazione"), 28, 32},
                       {find_named(p, "intro"), 74, 22},
                       {section, 110, section_height},
                       {find_named(p, "foot_filler"), filler_y, 36}},
                      column, 28, w - 56);
        // The section's children are inset a further 18 on each side: w − 56 − 36 = w − 92. Each
        // element starts where the one above it ends plus a fixed gap, for example 222 + 190 + 10
        // = 422 for the button.
        expect_placed({{text_item(p, "1. Indica il sistema"), 18, 24},
                       {text_item(p, "* Campi obbligatori"), 52, 18},
                       {find_named(p, "name_label_row"), 80, 20},
                       {find_named(p, "system_name"), 110, 38},
                       {text_item(p, "2. Descrivi l'operazione"), 158, 24},
                       {text_item(p, "Metti la spunta soltanto alle frasi vere."), 192, 20},
                       {find_named(p, "statement_block"), 222, 190},
                       {find_button(p, "3. Ottieni il risultato"), 422, 44}},
                      section, 18, w - 92);
        // The rows of each column at 0, 28, 64 and 100.
        for (const char* name : {"actions_column", "protections_column"}) {
            // Both statement columns are 190 high, the same as the statement block holding them.
            QQuickItem* c = find_named(p, name);
            QCOMPARE(c->height(), 190.0);
            QList<double> ys;
            for (QQuickItem* child : c->childItems()) {
                // Only texts and buttons are collected, so spacers or other helper items in the
                // column do not disturb the list of row positions.
                if (child->inherits("QQuickText") || child->inherits("QQuickAbstractButton")) ys << child->y();
            }
            // A heading at 0 and three rows at 28, 64 and 100, 36 apart, in both columns.
            QCOMPARE(ys, (QList<double>{0, 28, 64, 100}));
        }

        QQuickItem* panel = result_panel();
        // The panel exists exactly when a result text is set. An empty result, as in the first
        // data row, means no panel.
        QCOMPARE(panel != nullptr, !result.isEmpty());
        if (panel) {
            // The panel sits at 476 in the section, 10 below the bottom of the button (422 + 44).
            // It shares the form's inner width and has a fixed 165 height when its detail fits.
            QCOMPARE(position_in(panel, section), QPointF(18, 476));
            QCOMPARE(panel->width(), w - 92);
            QCOMPARE(panel->height(), 165.0);
        }
    }

    // An area taller than the content shows everything without scrolling.
    void operation_page_fills_a_tall_area()
    {
        // With a 1080 window the page area (1066) is taller than the 688 of content, so the column
        // stretches to the page.
        QQuickItem* p = open_page(2, 1920, 1080);
        QCOMPARE(find_named(p, "operation_content")->height(), p->height());
        // The page area is the window height less a 14 px band.
        QCOMPARE(p->height(), 1080.0 - 14);
        QCOMPARE(flickable(2)->property("contentHeight").toDouble(), p->height());
        // Stretching the column does not stretch the form: the section keeps its 500 without a
        // result, and the extra height goes elsewhere.
        QCOMPARE(find_named(p, "form_section")->height(), 500.0);
    }

    // The statement block shares what is left over equally; a narrow page keeps its widest
    // line whole and scrolls sideways.
    void operation_page_widths_data()
    {
        QTest::addColumn<int>("window_width");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("full screen") << 1920 << false;
        QTest::newRow("narrow") << 900 << true;
    }
    void operation_page_widths()
    {
        QFETCH(int, window_width);
        QFETCH(bool, scrolls);
        QQuickItem* p = open_page(2, window_width, 1080);
        const double w = find_named(p, "operation_content")->width();
        // The flickable's content width follows the column, so a column wider than the page can be
        // scrolled sideways.
        QCOMPARE(flickable(2)->property("contentWidth").toDouble(), w);
        QCOMPARE(w > p->width(), scrolls);
        // Only when it fits does the column take content_width. On the narrow page it is wider
        // than that.
        if (!scrolls) QCOMPARE(w, double(window->content_width()));

        QQuickItem* left = find_named(p, "actions_column");
        QQuickItem* right = find_named(p, "protections_column");
        // The two columns and a 22 px gap fill the section's inner width of w − 92.
        QCOMPARE(left->width() + 22 + right->width(), w - 92);
        double widest_left = 0, widest_right = 0;
        for (int i = 0; i < statement_rows.size(); ++i) {
            QQuickItem* r = row(statement_rows[i].first);
            // Each row has a child named label holding its sentence. lineCount 1 means no sentence
            // wraps, at either window width.
            QQuickItem* label = find_named(r, "label");
            // Every label is whole on one line.
            QCOMPARE(label->property("lineCount").toInt(), 1);
            QVERIFY(r->width() >= r->implicitWidth());
            // The first three rows belong to the actions column and the last three to protections,
            // following the order of statement_rows.
            double& widest = i < 3 ? widest_left : widest_right;
            widest = qMax(widest, r->implicitWidth());
        }
        // The column headings count as lines too. A heading wider than every row in its column
        // sets that column's widest line.
        widest_left = qMax(widest_left, text_item(p, "Cosa fa l'operazione * campo obbligatorio")->implicitWidth());
        widest_right = qMax(widest_right, text_item(p, "Protezioni presenti")->implicitWidth());
        // Both columns receive the same amount of width beyond their widest line. For example, 40
        // spare on the left means 40 spare on the right.
        QCOMPARE(left->width() - widest_left, right->width() - widest_right);
        // Zero leftover happens only on the narrow page, where each column is exactly as wide as
        // its widest line and the page scrolls.
        QCOMPARE(left->width() - widest_left == 0, scrolls);
    }

    void name_field_is_two_way()
    {
        QQuickItem* p = open_page(2);
        QQuickItem* field = find_named(p, "system_name");
        // Clicking the field gives it the keyboard focus, so the typed characters and the
        // backspace below reach it.
        click(win(), field);
        type_text(win(), QStringLiteral("Chatbot è"));
        // The window property follows typing at once, with no settle needed, and keeps the
        // accented character.
        QCOMPARE(window->op_system(), std::string("Chatbot è"));
        window->set_op_system("Assistente clienti");
        // The binding also runs from window to field: a value set from code replaces what was
        // typed.
        QCOMPARE(field->property("text").toString(), QStringLiteral("Assistente clienti"));
        QTest::keyClick(win(), Qt::Key_Backspace);
        // A backspace after the code change edits the new text, so the field's cursor ended after
        // the text set from code.
        QCOMPARE(window->op_system(), std::string("Assistente client"));
        window->set_op_system("");
        QCOMPARE(field->property("text").toString(), QString());
        // An empty value brings back the placeholder, which texts_in_order also lists on a fresh
        // page.
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Es. Assistente clienti"));
    }

    // A click on a row flips exactly its own window property; a change of the property
    // elsewhere shows on the row.
    void each_row_is_two_way_with_its_property_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("property");
        // One data row per statement, named after its window property, so a failure names the
        // property.
        for (const auto& [text, property] : statement_rows) QTest::newRow(property.constData()) << text << property;
    }
    void each_row_is_two_way_with_its_property()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, property);
        // Opened at the default size, so every row is visible and clickable without scrolling.
        open_page(2);
        QObject* root = window->root();
        QQuickItem* r = row(text);
        QVERIFY(r);
        // Lists every statement property that is true on the root object, in table order. The
        // checks can then prove that only the clicked row's property changed.
        auto ticked = [&] {
            QList<QByteArray> on;
            for (const auto& other : statement_rows) {
                if (root->property(other.second.constData()).toBool()) on << other.second;
            }
            return on;
        };
        click(win(), r);
        QCOMPARE(ticked(), QList<QByteArray>{property});
        // A ticked row shows a check mark in its child called tick. An unticked row shows empty
        // text there.
        QCOMPARE(find_named(r, "tick")->property("text").toString(), QStringLiteral("✓"));
        click(win(), r);
        // A second click unticks the row and leaves every other property false.
        QCOMPARE(ticked(), QList<QByteArray>{});

        root->setProperty(property.constData(), true);
        // Setting the property on the root updates the row's checked state with no click, so the
        // row stays bound after being clicked twice.
        QCOMPARE(r->property("checked").toBool(), true);
        root->setProperty(property.constData(), false);
        QCOMPARE(r->property("checked").toBool(), false);
        QCOMPARE(find_named(r, "tick")->property("text").toString(), QString());
    }

    // The form lives in the window: a new visit shows what was typed and ticked, scrolled
    // back to the top, with the result panel of the last check.
    void form_and_result_survive_leaving_the_page()
    {
        // The low window makes the page scrollable, so the reset of the scroll position below can
        // be observed.
        QQuickItem* p = open_page(2, 1920, 650);
        click(win(), find_named(p, "system_name"));
        type_text(win(), QStringLiteral("Selezione CV"));
        click(win(), row(statement_rows[0].first));
        click(win(), row(statement_rows[3].first));
        window->set_op_verdict("PUOI PROCEDERE");
        window->set_op_result(sample_detail.toStdString());
        settle();
        // Scrolls 120 down before leaving. A fresh visit must show the top again.
        flickable(2)->setProperty("contentY", 120.0);
        // QPointer turns null when the item is destroyed, which shows that leaving builds a new
        // page rather than hiding the old one.
        QPointer<QQuickItem> first = p;

        open_page(0, 1920, 650);
        // QTRY_VERIFY waits, because the old page is deleted later and not during the page switch.
        QTRY_VERIFY(first.isNull());
        p = open_page(2, 1920, 650);
        // contentY 0 follows from the page being rebuilt. The typed name, the ticks and the result
        // come back from the window's properties.
        QCOMPARE(flickable(2)->property("contentY").toDouble(), 0.0);
        QCOMPARE(find_named(p, "system_name")->property("text").toString(), QStringLiteral("Selezione CV"));
        for (int i = 0; i < statement_rows.size(); ++i) {
            // Rows 0 and 3 were clicked before leaving, and only those come back ticked.
            QCOMPARE(row(statement_rows[i].first)->property("checked").toBool(), i == 0 || i == 3);
        }
        QVERIFY(result_panel());
        QCOMPARE(find_named(result_panel(), "verdict")->property("text").toString(), QStringLiteral("PUOI PROCEDERE"));
        // The section keeps its 680 result height on the new page because the result is still set.
        QCOMPARE(find_named(p, "form_section")->height(), 680.0);
    }

    void result_button_only_invokes_its_callback()
    {
        install_recording_handlers(*window, calls);
        QQuickItem* p = open_page(2);
        press(p, "3. Ottieni il risultato");
        // The button only reports the call. With recording handlers no result is set, so no panel
        // appears and the name stays empty.
        QCOMPARE(calls, QStringList{"get_operation_result"});
        // Nothing on the page changed by itself.
        QVERIFY(!result_panel());
        QCOMPARE(window->op_system(), std::string());
    }

    // Of the page's elements, only the name field and the button take the keyboard focus.
    void tab_stops_only_at_field_and_button()
    {
        QQuickItem* p = open_page(2);
        QQuickItem* field = find_named(p, "system_name");
        QQuickItem* button = find_button(p, "3. Ottieni il risultato");
        // Starts from the name field, so the first Tab must land on the check button.
        field->forceActiveFocus();
        QTest::keyClick(win(), Qt::Key_Tab);
        QCOMPARE(win()->activeFocusItem(), button);
        QList<QQuickItem*> stops;
        // The loop stops once focus returns to the field and allows at most 40 presses, so a focus
        // chain that never returns cannot hang the test.
        for (int i = 0; i < 40 && win()->activeFocusItem() != field; ++i) {
            QQuickItem* focused = win()->activeFocusItem();
            // Only items inside this page count, and each is listed once. Focus stops in the rest
            // of the window are ignored.
            if (focused && p->isAncestorOf(focused) && !stops.contains(focused)) stops << focused;
            QTest::keyClick(win(), Qt::Key_Tab);
        }
        QCOMPARE(win()->activeFocusItem(), field);
        // The only stop between field and field is the button. The statement rows and the
        // read-only texts take no focus from Tab.
        QCOMPARE(stops, QList<QQuickItem*>{button});
    }

    // ---- result panel

    void verdict_colour_follows_the_verdict_data()
    {
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QColor>("expected");
        // Only the exact text PUOI PROCEDERE gets the accent colour.
        QTest::newRow("may proceed") << "PUOI PROCEDERE" << accent;
        QTest::newRow("check first") << "CONTROLLA PRIMA" << caution;
        QTest::newRow("do not proceed") << "NON PROCEDERE" << caution;
        // The match is exact: lower case, a trailing blank or an empty verdict all fall back to
        // the caution colour.
        QTest::newRow("other case") << "puoi procedere" << caution;
        QTest::newRow("longer") << "PUOI PROCEDERE " << caution;
        QTest::newRow("empty") << "" << caution;
    }
    void verdict_colour_follows_the_verdict()
    {
        QFETCH(QString, verdict);
        QFETCH(QColor, expected);
        // A result is needed for the panel to exist. The verdict alone does not create it.
        window->set_op_result(sample_detail.toStdString());
        window->set_op_verdict(verdict.toStdString());
        open_page(2);
        QQuickItem* line = find_named(result_panel(), "verdict");
        QCOMPARE(line->property("text").toString(), verdict);
        QCOMPARE(colour(line), expected);
        // The verdict is drawn at 20 px, extra bold, for every verdict text.
        QCOMPARE(font_of(line).pixelSize(), 20);
        QCOMPARE(font_of(line).weight(), QFont::ExtraBold);
    }

    // The panel appears with the first result, follows new results in place and goes with
    // an empty one.
    void panel_follows_the_result()
    {
        QQuickItem* p = open_page(2);
        QVERIFY(!result_panel());
        // Before any result, the export button does not exist, since it is part of the panel.
        QVERIFY(!find_button(p, "Esporta report di monitoraggio"));

        window->set_op_verdict("NON PROCEDERE");
        window->set_op_result(sample_detail.toStdString());
        settle();
        // Kept in a QPointer so the test can check below that later results reuse this panel and
        // that an empty result destroys it.
        QPointer<QQuickItem> panel = result_panel();
        QVERIFY(panel);
        QCOMPARE(colour(panel), QColor("#0B2D66"));
        QCOMPARE(border_colour(panel), QColor("#2455A4"));
        QQuickItem* detail = find_named(panel, "detail");
        QCOMPARE(detail->property("text").toString(), sample_detail);
        QCOMPARE(colour(detail), main_text);

        const std::string next = "RISULTATO: SÌ\nDECISIONE: Operazione consentita\n"
                                 "Motivo: nessuna regola attiva violata.\nAzione: salvare il controllo e procedere.";
        window->set_op_verdict("PUOI PROCEDERE");
        window->set_op_result(next);
        settle();
        // A new result updates the same panel in place. The detail item held from the previous
        // result shows the new text.
        QCOMPARE(result_panel(), panel.data());
        QCOMPARE(detail->property("text").toString(), QString::fromStdString(next));
        QCOMPARE(colour(find_named(panel, "verdict")), accent);

        window->set_op_result("");
        settle();
        QVERIFY(!result_panel());
        // The slot empties at once, but the item is deleted later, so the check waits for its
        // pointer to clear.
        QTRY_VERIFY(panel.isNull());
        // Without a panel the form returns to its 500 height.
        QCOMPARE(find_named(p, "form_section")->height(), 500.0);
    }

    // Rows stacked from the top, W − 116 wide; a detail longer than the panel holds makes
    // it, and the form around it, taller instead of running over the button.
    void panel_rows_and_height_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::newRow("four lines") << sample_detail;
        // 200 repeats of a short sentence, far more than the fixed panel height holds at a 900
        // wide window.
        QTest::newRow("very long") << QString("Motivo molto lungo. ").repeated(200);
    }
    void panel_rows_and_height()
    {
        QFETCH(QString, detail);
        window->set_op_verdict("CONTROLLA PRIMA");
        window->set_op_result(detail.toStdString());
        // The narrow window makes the column wider than the page, so the panel width comes from w
        // rather than from content_width.
        QQuickItem* p = open_page(2, 900, 650);
        const double w = find_named(p, "operation_content")->width();
        QQuickItem* panel = result_panel();
        // How much taller the panel became than its fixed 165: zero for the four-line detail and
        // positive only for the long one.
        const double grown = std::max(0.0, panel->height() - 165);
        QCOMPARE(grown > 0, detail != sample_detail);
        QQuickItem* form = find_named(p, "form_section");
        if (grown == 0) QCOMPARE(form->height(), 680.0);
        // The panel's bottom plus 18 of padding stays inside the form, with 0.5 allowed for
        // rounding. This is how the form grows with the panel.
        QVERIFY(position_in(panel, form).y() + panel->height() + 18 <= form->height() + 0.5);
        // Verdict, detail and export button are stacked from 12 inside the panel with 8 between
        // them. They are w − 116 wide: the section's w − 92 less 12 on each side.
        double y = 12;
        for (QQuickItem* item : {find_named(panel, "verdict"), find_named(panel, "detail"),
                                 find_named(panel, "export_button")}) {
            QCOMPARE(position_in(item, panel), QPointF(12, y));
            QCOMPARE(item->width(), w - 116);
            y += item->height() + 8;
        }
        QVERIFY(find_named(panel, "detail")->property("lineCount").toInt() >= 4);
        QVERIFY(find_named(panel, "export_button")->height() >= 32);
        // The last row's bottom plus the 12 of padding fits within the panel, so the button never
        // runs over the panel's edge.
        QVERIFY(y - 8 + 12 <= panel->height() + 0.5);
    }

    void export_button_only_invokes_its_callback()
    {
        install_recording_handlers(*window, calls);
        window->set_op_verdict("CONTROLLA PRIMA");
        window->set_op_result(sample_detail.toStdString());
        QQuickItem* p = open_page(2);
        press(p, "Esporta report di monitoraggio");
        QCOMPARE(calls, QStringList{"save_monitoring_report"});
        // The press leaves the panel in place. Only the save call is recorded.
        QVERIFY(result_panel());
    }

    // Markup in a system's data is shown as it stands.
    void panel_texts_are_plain()
    {
        // Markup and a remote image reference are set as both verdict and detail. The page must
        // show them as literal characters.
        const QString markup = "<b>NO</b> <img src=\"http://example.invalid/x.png\">";
        window->set_op_verdict(markup.toStdString());
        window->set_op_result(markup.toStdString());
        open_page(2);
        for (const char* name : {"verdict", "detail"}) {
            QQuickItem* text = find_named(result_panel(), name);
            QCOMPARE(text->property("text").toString(), markup);
            // A textFormat of 0 means the text is never interpreted as rich text.
            QCOMPARE(text->property("textFormat").toInt(), 0);  // Text.PlainText
        }
    }

    // ---- automatic check page

    void automatic_page_shows_its_texts_in_order()
    {
        // The folder is set before the page opens, so its path appears among the texts in its
        // place.
        window->set_inbox_folder("/home/anna/.local/share/eu.quintavo.velmora/velmora-eu/inbox");
        QQuickItem* p = open_page(3);
        const QStringList expected = {
            "Controllo automatico",
            "Funzione avanzata e facoltativa, riservata ai progetti collegati a Velmora EU. A ogni apertura "
            "dell'app parte DISATTIVATA.",
            "STATO: DISATTIVATO",
            "Il controllo automatico non legge la cartella. Il controllo manuale continua a funzionare.",
            "Quando è attivo, Velmora EU controlla ogni 2,5 secondi soltanto i file ricevuti nella cartella "
            "indicata. Non osserva il computer e non intercetta altri programmi.",
            "Attiva controllo automatico",
            "Cartella usata dai progetti collegati:",
            "/home/anna/.local/share/eu.quintavo.velmora/velmora-eu/inbox",
            "Come collegare un progetto",
            "Per progetto si intende un software o servizio: per esempio chatbot, selezione del personale, "
            "credito, istruzione, biometria, creazione di contenuti o gestione di servizi essenziali.",
            "1. Copia il percorso della cartella mostrata sopra.",
            "2. Consegna il percorso e il formato indicato nella Guida a chi gestisce il progetto.",
            "3. Il software deve salvare un file per ogni operazione. Ogni file deve indicare il nome del "
            "sistema: è obbligatorio.",
            "4. Premi Prepara collegamento e consegna i file esportati a chi gestisce il software.",
            "Prepara collegamento",
            "5. Quando il software invia correttamente i file, premi Attiva controllo automatico.",
            "Apri Guida al collegamento",
            "Apri Normativa e fonti",
            "Cosa succede ai file ricevuti",
            "I file validi vengono controllati e registrati. I file non validi vengono separati e qui compare "
            "il motivo.",
            "File non accettati",
            "Nessun file rifiutato.",
        };
        // The default state is off, so the off texts and the Attiva label appear, followed by the
        // default rejected-files text.
        QCOMPARE(texts_in_order(p), expected);
        for (const char* heading : {"Cosa succede ai file ricevuti", "File non accettati"}) {
            QCOMPARE(colour(text_item(p, heading)), main_text);
            QCOMPARE(font_of(text_item(p, heading)).pixelSize(), 18);
        }
        QCOMPARE(colour(text_item(p, "Come collegare un progetto")), accent);
        QQuickItem* folder = find_named(p, "inbox_folder");
        QCOMPARE(colour(folder), accent);
        // The folder path and the rejected-file lines use the same fixed font family. The path is
        // also 12 px and in the accent colour.
        QCOMPARE(font_of(folder).family(), QStringLiteral("Consolas"));
        QCOMPARE(font_of(folder).pixelSize(), 12);
        // Each rejected-file line is its own item named line_N inside rejected_files. line_0 is
        // the first of them.
        QCOMPARE(font_of(find_named(find_named(p, "rejected_files"), "line_0")).family(), QStringLiteral("Consolas"));
    }

    // The state line, the explanation and the toggle follow monitoring_active together,
    // while the page is shown.
    void state_follows_monitoring_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void state_follows_monitoring()
    {
        QFETCH(bool, active);
        // Set before the page opens, so each data row also checks the page's first layout in that
        // state.
        window->set_monitoring_active(active);
        QQuickItem* p = open_page(3);
        // Checks the three items together against one state: state text and colour, explanation
        // text and colour, and toggle label.
        auto expect_state = [&](bool on) {
            QQuickItem* state = find_named(p, "state_line");
            QQuickItem* explanation = find_named(p, "explanation");
            QCOMPARE(state->property("text").toString(),
                     on ? QStringLiteral("STATO: ATTIVO") : QStringLiteral("STATO: DISATTIVATO"));
            QCOMPARE(colour(state), on ? accent : caution);
            // The state line is extra bold in both states. Only its text and colour change.
            QCOMPARE(font_of(state).weight(), QFont::ExtraBold);
            QCOMPARE(explanation->property("text").toString(),
                     on ? QStringLiteral("Hai attivato la lettura automatica della cartella. Velmora EU ora aspetta "
                                         "file dai progetti collegati. Se nessun progetto invia file, non succede nulla.")
                        : QStringLiteral("Il controllo automatico non legge la cartella. Il controllo manuale "
                                         "continua a funzionare."));
            QCOMPARE(colour(explanation), on ? main_text : muted);
            QCOMPARE(find_named(p, "toggle")->property("text").toString(),
                     on ? QStringLiteral("Disattiva controllo automatico") : QStringLiteral("Attiva controllo automatico"));
        };
        expect_state(active);
        QPointer<QQuickItem> shown = p;
        window->set_monitoring_active(!active);
        settle();
        // Same page item as before: a change of monitoring_active updates the shown page in place
        // rather than rebuilding it.
        QCOMPARE(page(3), shown.data());
        expect_state(!active);
    }

    void rejected_files_colour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("none") << no_rejected << muted;
        // Only the exact no-rejection text is muted. A trailing blank makes the text count as a
        // list.
        QTest::newRow("none with a blank") << no_rejected + " " << caution;
        QTest::newRow("empty") << QString() << caution;
        QTest::newRow("list") << QStringLiteral("b.json — il campo system è obbligatorio\na.json — JSON non valido")
                              << caution;
        QTest::newRow("markup") << QStringLiteral("<b>x.json</b> — <img src=\"http://example.invalid/x.png\">")
                                << caution;
    }
    void rejected_files_colour()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        window->set_rejected_files_text(text.toStdString());
        QQuickItem* rejected = find_named(open_page(3), "rejected_files");
        // The full text stays on the rejected_files item, while each line is drawn by a text item
        // of its own.
        QCOMPARE(rejected->property("text").toString(), text);
        QCOMPARE(colour(rejected), expected);
        // One plain-text line each, in the list's colour.
        QStringList lines;
        visit_items(rejected, [&](QQuickItem* item) {
            if (!item->inherits("QQuickText")) return;
            lines << item->property("text").toString();
            // Each line is plain text and in the list's colour, so markup in a file name or
            // message is shown literally.
            QCOMPARE(item->property("textFormat").toInt(), 0);  // Text.PlainText
            QCOMPARE(colour(item), expected);
        });
        // An empty text produces no line items at all. Otherwise there is one item per
        // newline-separated part, in order.
        QCOMPARE(lines, text.isEmpty() ? QStringList() : text.split('\n'));
    }

    // The inbox path can be selected, with the mouse or the text menu, and copied; it
    // cannot be changed, by typing, pasting or the menu.
    void automatic_inbox_path_is_copied_not_changed()
    {
        const QString path = "/home/anna/.local/share/eu.quintavo.velmora/velmora-eu/inbox";
        window->set_inbox_folder(path.toStdString());
        QQuickItem* folder = find_named(open_page(3), "inbox_folder");
        // Read-only with plain text: the path cannot be edited and is never interpreted as markup.
        QVERIFY(folder->property("readOnly").toBool());
        QCOMPARE(folder->property("textFormat").toInt(), 0);  // plain text
        // Puts known text on the clipboard, so an enabled Incolla would have something to paste.
        QGuiApplication::clipboard()->setText(QStringLiteral("testo negli appunti"));

        // Right click: only what a read-only text allows.
        const auto menu_item = [&](const char* text) {
            // Each call opens the context menu afresh with a right click at the folder's centre
            // and returns the requested entry from the whole window, or null.
            QTest::mouseClick(win(), Qt::RightButton, Qt::NoModifier, centre_of(folder));
            settle();
            QQuickItem* item = find_button(content(), text);
            return item;
        };
        // Escape closes the menu so that the next right click opens a fresh one.
        const auto close_menu = [&] { QTest::keyClick(win(), Qt::Key_Escape); settle(); };
        QVERIFY(menu_item("Seleziona tutto"));
        // With nothing selected, Copia is disabled, and Taglia and Incolla stay disabled as the
        // text is read-only. Only Seleziona tutto is offered.
        QCOMPARE(find_button(content(), "Taglia")->isEnabled(), false);
        QCOMPARE(find_button(content(), "Incolla")->isEnabled(), false);
        QCOMPARE(find_button(content(), "Copia")->isEnabled(), false);
        close_menu();

        // A drag over the start of the path selects it; Copia puts that part on the clipboard.
        const QRectF first = folder->property("cursorRectangle").toRectF();
        // Both drag ends are on the vertical centre of the first line, from 1 px to 60 px in the
        // folder's coordinates, mapped to scene coordinates for the window events.
        const QPointF from = folder->mapToScene(QPointF(1, first.center().y()));
        const QPointF to = folder->mapToScene(QPointF(60, first.center().y()));
        QTest::mousePress(win(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
        // An intermediate move between press and release makes the gesture a drag rather than a
        // jump.
        QTest::mouseMove(win(), ((from + to) / 2).toPoint());
        QTest::mouseMove(win(), to.toPoint());
        QTest::mouseRelease(win(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
        settle();
        const QString dragged = folder->property("selectedText").toString();
        // A prefix longer than one character must be selected, so the drag actually moved the
        // selection end.
        QVERIFY2(dragged.size() > 1 && path.startsWith(dragged), qPrintable(dragged));
        QQuickItem* copy = menu_item("Copia");
        QVERIFY(copy && copy->isEnabled());
        click(win(), copy);
        settle();
        // Copia copies only the dragged part and replaces the earlier clipboard text.
        QCOMPARE(QGuiApplication::clipboard()->text(), dragged);

        // Select all through the menu, then copy: the whole path.
        click(win(), menu_item("Seleziona tutto"));
        settle();
        click(win(), menu_item("Copia"));
        settle();
        // After Seleziona tutto, Copia copies the full path.
        QCOMPARE(QGuiApplication::clipboard()->text(), path);

        // Typing, deleting and pasting change nothing.
        QVERIFY(folder->hasActiveFocus());
        QTest::keyClick(win(), Qt::Key_X);
        QTest::keyClick(win(), Qt::Key_Backspace);
        QGuiApplication::clipboard()->setText(QStringLiteral("altro"));
        QTest::keyClick(win(), Qt::Key_V, Qt::ControlModifier);
        settle();
        // Typing, backspace and Ctrl+V with new clipboard text all leave the item and the window
        // property unchanged.
        QCOMPARE(folder->property("text").toString(), path);
        QCOMPARE(window->inbox_folder(), path.toStdString());
    }

    void automatic_buttons_invoke_their_callbacks_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("call");
        // The toggle reports the same call in both states. Only its label differs.
        QTest::newRow("switch on") << false << "Attiva controllo automatico" << "switch_automatic_check";
        QTest::newRow("switch off") << true << "Disattiva controllo automatico" << "switch_automatic_check";
        QTest::newRow("linking") << false << "Prepara collegamento" << "prepare_linking";
        // The navigation buttons report page numbers: 6 for the guide and 5 for the regulations
        // page.
        QTest::newRow("guide") << false << "Apri Guida al collegamento" << "navigate(6)";
        QTest::newRow("regulations") << true << "Apri Normativa e fonti" << "navigate(5)";
    }
    void automatic_buttons_invoke_their_callbacks()
    {
        QFETCH(bool, active);
        QFETCH(QString, text);
        QFETCH(QString, call);
        install_recording_handlers(*window, calls);
        window->set_monitoring_active(active);
        QQuickItem* p = open_page(3);
        QQuickItem* button = find_button(p, text);
        QVERIFY(button->isEnabled());
        // None of these buttons is checkable, so a click does not change their own state.
        QVERIFY(!button->property("checkable").toBool());
        press(p, text);
        QCOMPARE(calls, QStringList{call});
        // The page changes nothing by itself.
        QCOMPARE(window->monitoring_active(), active);
        QCOMPARE(page(3), p);
    }

    // Both cards keep 285 and the filler 36; the rejected-files box takes the height to
    // spare and is never lower than 160.
    void automatic_page_layout_data()
    {
        QTest::addColumn<int>("window_width");
        QTest::addColumn<int>("window_height");
        QTest::addColumn<bool>("scrolls");
        // 1600 high is taller than the content, so the box takes the spare height. At 900 by 650
        // the content is higher than the page and scrolls.
        QTest::newRow("tall") << 1920 << 1600 << false;
        QTest::newRow("low and narrow") << 900 << 650 << true;
    }
    void automatic_page_layout()
    {
        QFETCH(int, window_width);
        QFETCH(int, window_height);
        QFETCH(bool, scrolls);
        QQuickItem* p = open_page(3, window_width, window_height);
        QQuickItem* column = find_named(p, "automatic_content");
        const double w = column->width();
        const double h = column->height();
        QCOMPARE(w, double(window->content_width()));
        QCOMPARE(h > p->height(), scrolls);
        // When it fits, the column exactly fills the page area.
        if (!scrolls) QCOMPARE(h, p->height());
        QCOMPARE(flickable(3)->property("contentHeight").toDouble(), h);

        QQuickItem* status = find_named(p, "status_card");
        QQuickItem* linking = find_named(p, "linking_card");
        QQuickItem* box = find_named(p, "rejected_box");
        QQuickItem* filler = find_named(p, "foot_filler");
        // All four blocks sit 28 from the column's left edge and are w − 56 wide.
        for (QQuickItem* item : {status, linking, box, filler}) {
            QCOMPARE(position_in(item, column).x(), 28.0);
            QCOMPARE(item->width(), w - 56);
        }
        // 285 where their texts fit; a narrow page that wraps them makes the cards taller,
        // never so low that a row runs over the card's edge.
        for (QQuickItem* card : {status, linking}) {
            // At full width both cards are exactly 285. On the narrow page they may only grow.
            if (window_width >= 1920) QCOMPARE(card->height(), 285.0);
            QVERIFY(card->height() >= 285);
            // Walks the children of each card's first child. Each row must end within the card's
            // height, and a failure message names the row's text.
            for (QQuickItem* row : card->childItems().first()->childItems())
                QVERIFY2(position_in(row, card).y() + row->height() <= card->height(),
                         qPrintable(row->property("text").toString()));
        }
        QCOMPARE(filler->height(), 36.0);
        // The filler ends 28 above the column bottom. The box ends 14 above the filler, so the box
        // is what stretches with the page.
        QCOMPARE(position_in(filler, column).y() + 36, h - 28);
        QCOMPARE(position_in(box, column).y() + box->height() + 14, position_in(filler, column).y());
        // Above its 160 minimum only when the page does not scroll. On the low page the box is
        // exactly 160 and the column overflows.
        QCOMPARE(box->height() > 160, !scrolls);
        QVERIFY(box->height() >= 160);

        QQuickItem* rejected = find_named(find_named(p, "rejected_files"), "lines");
        // The list is inset 12 horizontally and 10 vertically in the box: w − 56 − 24 = w − 80
        // wide and box height less 20 high.
        QCOMPARE(position_in(rejected, box), QPointF(12, 10));
        QCOMPARE(rejected->width(), w - 80);
        QCOMPARE(rejected->height(), box->height() - 20);
        QQuickItem* toggle = find_named(p, "toggle");
        QCOMPARE(position_in(toggle, status).x(), 18.0);
        // The status card insets by 18 on each side, giving w − 92. The linking card insets by 16,
        // giving w − 88.
        QCOMPARE(toggle->width(), w - 92);
        QQuickItem* prepare = find_button(p, "Prepara collegamento");
        QCOMPARE(position_in(prepare, linking).x(), 16.0);
        QCOMPARE(prepare->width(), w - 88);
        QCOMPARE(find_named(p, "navigation_row")->width(), w - 88);
        // The two navigation buttons keep their own width, at the left.
        QQuickItem* guide = find_button(p, "Apri Guida al collegamento");
        QQuickItem* regulations = find_button(p, "Apri Normativa e fonti");
        // The two navigation buttons sit at the left at their implicit width, 8 apart, within a
        // row as wide as the card's inner width.
        QCOMPARE(guide->x(), 0.0);
        QVERIFY(qAbs(guide->width() - guide->implicitWidth()) < 1);
        QCOMPARE(regulations->x(), guide->width() + 8);
        QVERIFY(qAbs(regulations->width() - regulations->implicitWidth()) < 1);
        // Cards are stacked from their top edge.
        QCOMPARE(position_in(find_named(p, "state_line"), status).y(), 18.0);
        QCOMPARE(position_in(text_item(p, "Come collegare un progetto"), linking).y(), 16.0);
    }

    // Ten long lines wrap inside the box, which keeps the height the page gives it.
    void a_long_rejected_list_wraps_in_its_box()
    {
        QQuickItem* p = open_page(3, 1920, 1080);
        QQuickItem* box = find_named(p, "rejected_box");
        // The box height is read before the long list is set. It must not change once the list is
        // filled.
        const double height = box->height();
        QStringList lines;
        for (int i = 0; i < 10; ++i) {
            // Each line holds an unbroken run of 150 letters, wider than the box, so wrapping must
            // also break inside long words.
            lines << QStringLiteral("operazione-%1-").arg(i) + QString("x").repeated(150) +
                         QStringLiteral(".json — il campo system è obbligatorio e manca nel file ricevuto");
        }
        window->set_rejected_files_text(lines.join('\n').toStdString());
        settle();
        int shown_lines = 0;
        visit_items(find_named(p, "rejected_files"), [&](QQuickItem* item) {
            if (!item->inherits("QQuickText")) return;
            shown_lines += item->property("lineCount").toInt();
            // No line's drawn content is wider than its item, so nothing runs past the box's right
            // edge.
            QVERIFY(item->property("contentWidth").toDouble() <= item->width());
        });
        // More than ten visual lines for ten entries shows that at least one entry wrapped.
        QVERIFY(shown_lines > 10);
        QCOMPARE(box->height(), height);
    }

    // With the shell's navigation the guide button replaces this page with the guide; a new
    // visit builds the page anew from the window's properties.
    void guide_button_leaves_the_page()
    {
        // The handler captures this and switches the page itself, as a shell would. It also hides
        // the saved notice before the switch.
        window->on_navigate([this](std::int32_t number) {
            window->set_saved_notice_visible(false);
            window->set_current_page(number);
        });
        QPointer<QQuickItem> p = open_page(3);
        press(p, "Apri Guida al collegamento");
        // The guide page is built and the automatic page is destroyed, the latter after a delay.
        QVERIFY(page(6));
        QTRY_VERIFY(p.isNull());
        window->set_monitoring_active(true);
        QQuickItem* again = open_page(3);
        // A state changed while away shows on the next visit, as the page is built from the
        // window's properties.
        QCOMPARE(find_named(again, "state_line")->property("text").toString(), QStringLiteral("STATO: ATTIVO"));
    }

    // ---- both pages with the handlers of the application

    void pages_with_the_real_handlers()
    {
        QTemporaryDir temp;
        auto session = std::make_shared<velmora::Session>();
        // The session writes under a data directory in a temporary folder, which is removed when
        // temp goes out of scope at the end of the test.
        session->data_dir = std::filesystem::path(temp.path().toStdString()) / "data";
        std::filesystem::create_directories(session->data_dir);
        session->rejected_summary = no_rejected.toStdString();
        // From here the buttons run the application's handlers on this window and session rather
        // than recording handlers.
        velmora::app::install_handlers(window, session);

        QQuickItem* p = open_page(2);
        const QString check = QStringLiteral("3. Ottieni il risultato");
        struct Step {
            const char* name;
            QList<int> ticks;  // rows clicked before the button
            const char* status;
        };
        // Ticks add up across the refused steps, because each click flips a row. After them, row 0
        // was flipped twice and is off, and rows 3, 4 and 5 are on.
        const Step refused[] = {
            {"", {}, "Inserisci il nome del sistema prima di ottenere il risultato."},
            {"   ", {0}, "Inserisci il nome del sistema prima di ottenere il risultato."},
            // Only protections: the right column never makes the form complete.
            {"Assistente", {0, 3, 4, 5}, "Seleziona almeno una voce in Cosa fa l'operazione prima di ottenere il "
                                         "risultato."},
        };
        for (const Step& step : refused) {
            window->set_op_system(step.name);
            for (int i : step.ticks) click(win(), row(statement_rows[i].first));
            // A refused check only sets the status. No panel appears and the button stays enabled
            // for another try.
            press(p, check);
            QCOMPARE(status(), QString::fromUtf8(step.status));
            QVERIFY(!result_panel());
            QVERIFY(find_button(p, check)->isEnabled());
        }
        // Refused checks record no event.
        QVERIFY(session->state.events.empty());

        // A decision about a person without oversight: to be checked first.
        click(win(), row(statement_rows[3].first));
        click(win(), row(statement_rows[0].first));
        press(p, check);
        QCOMPARE(status(), QStringLiteral("CONTROLLA PRIMA — operazione controllata e registrata."));
        QQuickItem* panel = result_panel();
        QVERIFY(panel);
        QCOMPARE(find_named(panel, "verdict")->property("text").toString(), QStringLiteral("CONTROLLA PRIMA"));
        QCOMPARE(colour(find_named(panel, "verdict")), caution);
        QVERIFY(find_named(panel, "detail")->property("text").toString().startsWith(
            "RISULTATO: NO\nDECISIONE: Operazione da verificare\n"));
        // The panel appears with the first accepted check and grows the form to 680.
        QCOMPARE(find_named(p, "form_section")->height(), 680.0);

        // With a person in control it may go ahead; the form was not cleared in between.
        click(win(), row(statement_rows[3].first));
        press(p, check);
        QCOMPARE(result_panel(), panel);
        QCOMPARE(find_named(panel, "verdict")->property("text").toString(), QStringLiteral("PUOI PROCEDERE"));
        QCOMPARE(colour(find_named(panel, "verdict")), accent);
        QVERIFY(find_named(panel, "detail")->property("text").toString().startsWith("RISULTATO: SÌ\n"));
        // The name from the last refused step is still set. Neither the checks nor the result
        // cleared it.
        QCOMPARE(window->op_system(), std::string("Assistente"));
        // Exactly two events, one per accepted check, and the window's event count agrees with the
        // session.
        QCOMPARE(session->state.events.size(), std::size_t(2));
        QCOMPARE(window->event_count(), 2);

        // The automatic page is opened after the checks, in the same session, and starts switched
        // off.
        QQuickItem* automatic = open_page(3);
        press(automatic, "Attiva controllo automatico");
        QCOMPARE(status(), QStringLiteral("Controllo automatico attivato: Velmora EU ora aspetta file dai progetti collegati."));
        QCOMPARE(find_named(automatic, "state_line")->property("text").toString(), QStringLiteral("STATO: ATTIVO"));
        press(automatic, "Disattiva controllo automatico");
        QCOMPARE(status(), QStringLiteral("Controllo automatico disattivato."));
        QCOMPARE(find_named(automatic, "toggle")->property("text").toString(),
                 QStringLiteral("Attiva controllo automatico"));
        // After switching on and off, the rejected-files text still shows the summary set on the
        // session before the handlers were installed.
        QCOMPARE(find_named(automatic, "rejected_files")->property("text").toString(), no_rejected);
    }
};

// QTEST_MAIN creates the application object the Quick window needs and runs each private slot as a
// test, including every data row.
QTEST_MAIN(OperationPagesTest)
#include "operation_pages_test.moc"
