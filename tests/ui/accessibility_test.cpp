// What assistive technology meets in the real window: on every page and in the main states of
// the two checks, the elements of the accessible tree in order (role, label, actions), and a
// press of every button doing exactly what a click does.
//
// Qt Quick builds accessible elements only while accessibility is active, and the offscreen
// platform never switches it on: the test does, through the platform integration.

#include <QAccessible>
#include <QTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <private/qguiapplication_p.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compliance/exports/evidence_folder.h"
#include "compliance/exports/exports.h"
#include "compliance/operations/inbox/inbox.h"
#include "compliance/operations/operation_check.h"
#include "support/sample_registers.h"
#include "window_states.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;

namespace {

// One element as assistive technology meets it.
struct Element {
    // Compared by value in operator== and printed as a plain integer by describe, so a mismatch
    // shows the two enum numbers side by side.
    QAccessible::Role role;
    QString name;
    QStringList actions;
    // Defaults to true so the expectation tables can list elements without stating it; collect
    // fills it from the negation of the element's disabled flag.
    bool enabled = true;
    // The text of a text field or area.
    QString value = QString();
    // Filled by collect from the accessible state's checkable flag; none of the factories below
    // set it, so every expected element is expected not to be checkable.
    bool checkable = false;
    // What a drop-down shows, beside its name.
    QString description = QString();

    // The defaulted comparison checks all seven fields, so a difference in any of them fails that
    // row, including the order of the action names.
    bool operator==(const Element&) const = default;
};

// Builds the one-line text used in failure reports, so an expected and a found element can be read
// one above the other.
QString describe(const Element& e)
{
    // The role is filled first, then one multi-argument call fills the remaining markers in order.
    // The name is cut to 90 characters and the value to 40. The disabled, checkable, value and
    // description parts are added only when they differ from the defaults, so a plain button reads
    // as its role number, its quoted name and "[" plus the press action name plus "]".
    return QStringLiteral("role %1 '%2' [%3]%4%5%6%7")
        .arg(int(e.role))
        .arg(e.name.left(90), e.actions.join(','), e.enabled ? QString() : QStringLiteral(" disabled"),
             e.checkable ? QStringLiteral(" checkable") : QString(),
             e.value.isEmpty() ? QString() : QStringLiteral(" value '%1'").arg(e.value.left(40)),
             e.description.isEmpty() ? QString() : QStringLiteral(" description '%1'").arg(e.description));
}

// The one action name used both in the expected tables and to trigger buttons through their
// accessible interface, so the two cannot drift apart.
const QString press = QAccessibleActionInterface::pressAction();

// Qt 6.4 gives every focusable element a SetFocus action, texts included; the tables leave
// it out.
const QString qt_set_focus = QAccessibleActionInterface::setFocusAction();

// Aggregate initialisation leaves the later fields at their defaults: enabled, no value, not
// checkable, no description.
Element text(const QString& name) { return {QAccessible::StaticText, name, {}}; }
Element button(const QString& name) { return {QAccessible::Button, name, {press}}; }
Element image() { return {QAccessible::Graphic, QString(), {}}; }
// The status strip, which holds the status text.
Element status_bar() { return {QAccessible::StatusBar, QString(), {}}; }
// Named by the label above it; the entry it shows is its description.
Element drop_down(const QString& label, const QString& shown)
{
    // The values are positional and must follow the field order of Element: role, name, actions,
    // enabled, value, checkable, description.
    return {QAccessible::ComboBox, label, {}, true, QString(), false, shown};
}
// Named by the hint it shows.
Element field(const QString& value)
{
    // The name is always the field's placeholder. Only the typed text in value changes between
    // states.
    return {QAccessible::EditableText, QStringLiteral("Es. Assistente clienti"), {}, true, value};
}
// A list of records named by its heading, then one item per line of its text.
QList<Element> lines_list(const QString& name, const std::string& text)
{
    // The list element comes first and carries the heading as its name. One item per line follows,
    // in the order of the text.
    QList<Element> out = {{QAccessible::List, name, {}}};
    // split keeps empty parts, so an empty text still yields one item with an empty name, and a
    // trailing newline adds an empty last item.
    for (const QString& line : QString::fromStdString(text).split('\n')) out << Element{QAccessible::ListItem, line, {}};
    return out;
}
Element text_area(const QString& name, const QString& value)
{
    // Unlike field, the name comes from the caller, and value holds the full text of the area.
    return {QAccessible::EditableText, name, {}, true, value};
}
// Qt 6.4 lists a scroll bar's two actions twice.
Element scroll_bar()
{
    const QString increase = QAccessibleActionInterface::increaseAction();
    const QString decrease = QAccessibleActionInterface::decreaseAction();
    // The four names must appear in exactly this order, because the comparison is element by
    // element and action by action.
    return {QAccessible::ScrollBar, QString(), {increase, decrease, increase, decrease}};
}

// A tick row: its glyph, then its text.
QList<Element> tick_row(bool ticked, const QString& label)
{
    // An unticked row still has its glyph element, with an empty name, so both states of a row
    // always give two elements.
    return {text(ticked ? QStringLiteral("✓") : QString()), text(label)};
}

// Converts the window's std::string getters, read as UTF-8, for use in expected names.
QString q(const std::string& s) { return QString::fromStdString(s); }

// The side column, as every state shows it.
QList<Element> frame()
{
    // Matches the top of the side column: its image and then its title. The ten navigation buttons
    // follow, then the two footer texts.
    QList<Element> out = {image(), text("VELMORA EU")};
    for (const char* entry : {"Home", "Controllo guidato", "Controlla operazione", "Controllo automatico", "Registro",
                              "Normativa", "Guida", "Feedback", "Versione Aziende", "Esci"})
        out << button(QString::fromUtf8(entry));
    // Both footer texts close the column, so they come before any page element in the expected
    // order.
    out << text("Dati locali · offline") << text("Realizzato da Quintavo");
    return out;
}

// Every element under the window, depth first, that is not invisible.
void collect(QAccessibleInterface* iface, QList<Element>& out, QList<QAccessibleInterface*>* ifaces)
{
    // Walks depth first in child order, so the found list follows the order in which assistive
    // technology would meet the elements.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // A null child is skipped together with its subtree, because there is nothing to recurse
        // into.
        if (!child) continue;
        // Only the invisible element itself is left out. The recursion below still visits its
        // children, which are listed if they report themselves as visible.
        if (!child->state().invisible) {
            QStringList actions = child->actionInterface() ? child->actionInterface()->actionNames() : QStringList();
            // Removes the focus action that every focusable element carries, so the tables need
            // list only the meaningful actions.
            actions.removeAll(qt_set_focus);
            // The value is read only for editable text. Every other role gets an empty value, so
            // equality ignores it there.
            const QString value =
                child->role() == QAccessible::EditableText ? child->text(QAccessible::Value) : QString();
            // Likewise, the description is read only for drop-downs, which is where the entry on
            // show is exposed.
            const QString description =
                child->role() == QAccessible::ComboBox ? child->text(QAccessible::Description) : QString();
            // Read once here, so the enabled and checkable flags come from the same state.
            const QAccessible::State state = child->state();
            // enabled is the negation of the disabled flag. checkable is converted from the
            // bit-field to bool so the defaulted comparison works.
            out << Element{child->role(), child->text(QAccessible::Name), actions, !state.disabled, value,
                           bool(state.checkable), description};
            // Interfaces are appended in step with the elements, so index i of ifaces matches
            // index i of the found list.
            if (ifaces) *ifaces << child;
        }
        collect(child, out, ifaces);
    }
}

using Expected = std::function<QList<Element>(const QtWindow&)>;

// One row of the data-driven tests. name labels the row, page is the slot index of the page shown,
// setup prepares the window and session, and expected builds the page's elements from the prepared
// window.
struct State {
    // Used as the row name in the test data.
    const char* name;
    // Also used by elements_in_order to find the page whose scroll bars may show.
    int page;
    Setup setup;
    Expected expected;  // after the frame
    // The page's scroll bars are offered, after its elements, while they show.
    bool bars_exposed = false;
};

// The intro form's label rows and drop-downs, as every state without a report shows them.
QList<Element> intro_form(const QString& use, const QString& role)
{
    // Takes the entries the two drop-downs show. These are the initial prompts on a fresh form and
    // the chosen entries once a check has started.
    return {
        text("Controllo guidato AI Act"),
        text("40 domande per capire quali regole si applicano, cosa manca e cosa fare."),
        text("Che cosa fa principalmente il sistema?"),
        text("* campo obbligatorio"),
        text("· Art. 3, punto 12"),
        drop_down("Che cosa fa principalmente il sistema?", use),
        text("Ruolo rispetto al sistema"),
        text("* campo obbligatorio"),
        text("· Art. 3"),
        drop_down("Ruolo rispetto al sistema", role),
    };
}

// Reads the section, article, number, total, text and help from the window itself. Whichever
// question the setup reached, the expected texts therefore match it, while their layout and the
// fixed button labels are still checked.
QList<Element> question_step(const QtWindow& w, const QString& answer_line)
{
    return {
        text(q(w.question_section()) + " · " + q(w.question_article())),
        text(QStringLiteral("Domanda %1 di %2").arg(w.question_number()).arg(w.question_total())),
        text(QStringLiteral("%1. ").arg(w.question_number()) + q(w.question_text())),
        text("In parole semplici: " + q(w.question_help())),
        text(answer_line),
        button("SÌ — continua"),
        button("NO — continua"),
        button("Indietro"),
    };
}

// The report panel down to the evidence folder's buttons.
QList<Element> report_panel(const QtWindow& w)
{
    // Coverage and report text come from the window, so only their framing and the fixed labels
    // are asserted. The rows then add what follows the folder buttons.
    return {
        text("Controllo guidato AI Act"),
        text("Report completo del controllo"),
        text(QStringLiteral("Controlli richiesti già presenti: %1%").arg(w.evidence_coverage())),
        text("SÌ = nessun blocco rilevato dalle risposte. NO = sono richieste azioni. DA VERIFICARE = mancano "
             "informazioni per concludere."),
        text_area("Report", q(w.report_text())),
        text("Il controllo è salvato. Puoi esportare una copia del report, correggere le risposte oppure terminare "
             "questo controllo e iniziarne uno nuovo."),
        text("Salva una copia del report"),
        button("Testo (.txt)"),
        button("Word (.rtf)"),
        button("PDF (.pdf)"),
        text("Fascicolo delle prove"),
        text("Crea una cartella separata per questo controllo con report, checklist e spazio per i documenti. Un "
             "secondo clic aggiorna lo stesso fascicolo."),
        button("Crea fascicolo delle prove"),
        button("Apri fascicolo"),
    };
}

// The operation form with its field's text and the six ticks, in the page's order.
QList<Element> operation_form(const QString& system, const std::array<bool, 6>& ticks)
{
    // The six ticks index the rows in page order: the first three describe the operation, and the
    // last three are the protections under their heading.
    return QList<Element>{
               text("Controlla un'operazione"),
               text("Controllo manuale per tutti. Completa i tre passaggi e leggi cosa fare prima di procedere."),
               text("1. Indica il sistema"),
               text("* Campi obbligatori"),
               text("Nome del sistema"),
               text("*"),
               field(system),
               text("2. Descrivi l'operazione"),
               text("Metti la spunta soltanto alle frasi vere."),
               text("Cosa fa l'operazione * campo obbligatorio"),
           } +
           tick_row(ticks[0], "Influenza una persona") +
           tick_row(ticks[1], "Fa interagire una persona con un sistema di intelligenza artificiale") +
           tick_row(ticks[2], "Pubblica contenuti creati dall'intelligenza artificiale") +
           QList<Element>{text("Protezioni presenti")} +
           tick_row(ticks[3], "È prevista una persona che controlla") +
           tick_row(ticks[4], "La persona sa che sta interagendo con l'intelligenza artificiale") +
           tick_row(ticks[5], "Il contenuto è indicato chiaramente come creato dall'intelligenza artificiale") +
           QList<Element>{button("3. Ottieni il risultato")};
}

// Declared here so the test slots above its definition can index the table. The row numbers used
// below (1, 2 and 7) depend on the table's order.
const std::vector<State>& states();

}  // namespace

class AccessibilityTest : public QObject, WindowStates {
    Q_OBJECT

    QAccessibleInterface* root() const { return QAccessible::queryAccessibleInterface(win()); }

    // What the last action did: the callbacks it invoked, in order, and whether it closed the
    // saved-file panel, which is then opened again for the next action.
    QStringList outcome(QStringList& log)
    {
        // Settles first so the effects of the press or click have reached the log and the window
        // before they are read.
        settle();
        // Copies and then clears the shared log, so the next action starts from an empty record.
        QStringList out = log;
        log.clear();
        // Applies only when the panel was open at recording time and the action hid it. The hiding
        // is reported as an extra entry, and the panel is shown again so the next button meets the
        // same window as the press did.
        if (saved_notice_open && !window->saved_notice_visible()) {
            out << QStringLiteral("saved_notice_visible=false");
            window->set_saved_notice_visible(true);
            // The children are refreshed after the property change so the panel's items exist
            // again before the next lookup.
            window->refresh_children();
            settle();
        }
        return out;
    }
    bool saved_notice_open = false;

    // Every callback records its name (and argument); nothing else happens.
    void record_callbacks(QtWindow& w, QStringList& log)
    {
        // Remembered before the callbacks are replaced, so outcome can tell whether an action
        // closed the panel.
        saved_notice_open = w.saved_notice_visible();
        record_every_callback(w, log);
    }

    // Scrolls every view around the item so that its centre can be clicked.
    static void bring_into_view(QQuickItem* item)
    {
        // Visits every ancestor, not only the nearest one, so nested flickables each scroll their
        // part of the way.
        for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            if (!up->inherits("QQuickFlickable")) continue;
            auto* content = up->property("contentItem").value<QQuickItem*>();
            // The item's centre is mapped into the flickable's content coordinates, because
            // contentX and contentY are measured there.
            const QPointF centre = item->mapToItem(content, QPointF(item->width() / 2, item->height() / 2));
            // The scroll range can't go below zero: content narrower than the view gives a range
            // of 0, which pins contentX at 0.
            const double max_x = std::max(0.0, up->property("contentWidth").toDouble() - up->width());
            const double max_y = std::max(0.0, up->property("contentHeight").toDouble() - up->height());
            // Centres the item and then clamps to the range. For example, a view 600 high over
            // content 1500 high with the item centre at 1400 gives 1400 − 300 = 1100, which is
            // clamped to the maximum of 900.
            up->setProperty("contentX", std::clamp(centre.x() - up->width() / 2, 0.0, max_x));
            up->setProperty("contentY", std::clamp(centre.y() - up->height() / 2, 0.0, max_y));
        }
    }

    // Starts from the window's accessible root. The optional list also returns the interface of
    // each listed element, in the same order.
    QList<Element> elements(QList<QAccessibleInterface*>* ifaces = nullptr) const
    {
        QList<Element> out;
        collect(root(), out, ifaces);
        return out;
    }

private slots:
    void initTestCase()
    {
        Warnings::install();
        // Qt Quick creates accessible elements only while accessibility is active, so this must
        // run before any window is opened. The check that follows confirms the switch took effect.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QVERIFY(QAccessible::isActive());
    }

    // Runs before every row, so each row starts with freshly made folders. cleanup removes them
    // after the row.
    void init() { make_folders("Utente"); }
    void cleanup() { remove_folders(); }

    // Each state is checked at both window sizes, because the scroll bars and wrapping depend on
    // size.
    void elements_in_order_data() { add_size_and_state_rows({QSize(1120, 760), QSize(1920, 1080)}, states()); }

    // The side column, then the page, then the saved-file panel and the status strip.
    void elements_in_order()
    {
        QFETCH(QSize, size);
        QFETCH(int, state);
        // The row stores an index into the table rather than the State itself.
        const State& s = states()[std::size_t(state)];
        open_in(size, s);

        // The side column always comes first, followed by the page's own elements.
        QList<Element> expected = frame() + s.expected(*window);
        if (s.bars_exposed) {
            // The page in the state's slot exposes its scrolling item through its contentItem
            // property. Its content size decides which bars are on show.
            auto* flickable = page_in_slot(win()->contentItem(), s.page)->property("contentItem").value<QQuickItem*>();
            // The vertical bar is added before the horizontal one, and each only when its content
            // overflows. For example, content 1200 high in a view 700 high adds one bar.
            if (flickable->property("contentHeight").toDouble() > flickable->height()) expected << scroll_bar();
            if (flickable->property("contentWidth").toDouble() > flickable->width()) expected << scroll_bar();
        }
        const QList<Element> found = elements();
        QStringList faults;
        // Runs to the longer of the two lists, so missing and extra elements are each reported
        // against "(nothing)". Every mismatch is gathered instead of stopping at the first one.
        for (qsizetype i = 0; i < std::max(expected.size(), found.size()); ++i) {
            const QString want = i < expected.size() ? describe(expected[i]) : QStringLiteral("(nothing)");
            const QString got = i < found.size() ? describe(found[i]) : QStringLiteral("(nothing)");
            if (i >= expected.size() || i >= found.size() || !(expected[i] == found[i]))
                faults << QStringLiteral("%1: expected %2\n    found %3").arg(i).arg(want, got);
        }
        // Fails once, with every differing position listed, so one run shows the whole difference.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        VELMORA_EXPECT_NO_WARNINGS();
    }

    void press_is_a_click_data() { add_state_rows(states()); }

    // Every button of the state, pressed through its accessible element and then clicked with
    // the mouse: both invoke the same callbacks in the same order, and do something.
    void press_is_a_click()
    {
        QFETCH(int, state);
        // One size is enough here, because only the buttons' effects are compared.
        open_in(QSize(1120, 760), states()[std::size_t(state)]);
        QStringList log;
        // From here on, the window's callbacks only append to the log, so pressing and clicking
        // change nothing but the record.
        record_callbacks(*window, log);

        QList<QAccessibleInterface*> ifaces;
        // Called only to fill ifaces. The element list it returns isn't needed.
        elements(&ifaces);
        QStringList names;
        // Button names are gathered in tree order. Each name is later looked up again in the item
        // tree.
        for (QAccessibleInterface* iface : ifaces)
            if (iface->role() == QAccessible::Button) names << iface->text(QAccessible::Name);
        // The side column alone has ten buttons, so fewer would mean the tree was not built.
        QVERIFY(names.size() >= 10);

        QStringList faults;
        for (const QString& name : names) {
            // The button is located by name in the item tree, and its interface is queried fresh
            // from that item.
            QQuickItem* item = find_button(win()->contentItem(), name);
            QVERIFY2(item, qPrintable(name));
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
            QVERIFY(iface && iface->actionInterface());
            // The press comes first. Its log is taken and, if the panel was closed, the panel is
            // reopened before the click on the same button.
            iface->actionInterface()->doAction(press);
            const QStringList pressed = outcome(log);

            // Looked up again because outcome may have refreshed the window's children, replacing
            // the item found before the press.
            item = find_button(win()->contentItem(), name);
            QVERIFY2(item, qPrintable(name));
            // Read before the click. A button that is off may do nothing on both paths without
            // failing the row.
            const bool enabled = item->isEnabled();
            // The button is scrolled into view and settled before clicking, so a click at its
            // centre lands on it.
            bring_into_view(item);
            settle();
            click(win(), item);
            const QStringList clicked = outcome(log);

            // The two records must match exactly, including the order of callbacks and any
            // panel-closed marker.
            if (pressed != clicked)
                faults << QStringLiteral("'%1': press %2, click %3").arg(name, pressed.join(','), clicked.join(','));
            // An enabled button whose press leaves an empty record is reported even when the click
            // also does nothing.
            if (enabled && pressed.isEmpty()) faults << QStringLiteral("'%1': press does nothing").arg(name);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // The system-name field: a text input named by its placeholder, whose value assistive
    // technology replaces as an edit would, reaching the window's property; a later change of
    // the property shows in it again.
    void name_field_takes_a_value()
    {
        // Row 7 is the operation state, where the field starts empty and nothing has been ticked.
        open_in(QSize(1120, 760), states()[7]);
        QQuickItem* field_item = find_named(win()->contentItem(), QStringLiteral("system_name"));
        QVERIFY(field_item);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field_item);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Es. Assistente clienti"));
        QVERIFY(!iface->state().readOnly);
        QVERIFY(!iface->state().disabled);
        QVERIFY(iface->textInterface());

        // Setting the value through the interface, as assistive technology does, must reach the
        // window's system property once settled.
        iface->setText(QAccessible::Value, QStringLiteral("Assistente clienti"));
        settle();
        QCOMPARE(window->op_system(), std::string("Assistente clienti"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Assistente clienti"));
        // 18 is the length of "Assistente clienti": 10 letters, a space and 7 letters. So the text
        // interface reports the new text and not the placeholder.
        QCOMPARE(iface->textInterface()->characterCount(), 18);

        // An empty value must clear the property rather than leave the previous text.
        iface->setText(QAccessible::Value, QString());
        settle();
        QCOMPARE(window->op_system(), std::string());

        // The other direction: a property change made by the window shows up in the element's
        // value.
        window->set_op_system("Selezione del personale");
        settle();
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Selezione del personale"));
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // Each drop-down is named by the label above it whatever it shows, and the entry it shows
    // is its description, following a choice made with the keys.
    void drop_downs_are_named_by_their_labels()
    {
        // Row 1 is the guided intro, where both drop-downs still show their initial prompts.
        open_in(QSize(1120, 760), states()[1]);
        const struct {
            const char* slot;
            const char* label;
            const char* shown;
            const char* next;
        } rows[] = {
            {"use_selector_slot", "Che cosa fa principalmente il sistema?", "Scegli dal menu",
             "Chatbot o assistente virtuale"},
            {"role_selector_slot", "Ruolo rispetto al sistema", "Scegli", "Fornitore"},
        };
        for (const auto& r : rows) {
            // The slot is found by its object name, and the selector itself is the item held in
            // the slot's item property.
            QQuickItem* selector =
                find_named(win()->contentItem(), QString::fromLatin1(r.slot))->property("item").value<QQuickItem*>();
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(selector);
            QCOMPARE(iface->role(), QAccessible::ComboBox);
            QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8(r.label));
            QCOMPARE(iface->text(QAccessible::Description), QString::fromUtf8(r.shown));
            // Focus is given first so the Down key reaches this selector and moves it to the entry
            // after the prompt.
            selector->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(win(), Qt::Key_Down);
            settle();
            // The name must stay the label after the choice. Only the description follows the
            // entry shown.
            QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8(r.label));
            QCOMPARE(iface->text(QAccessible::Description), QString::fromUtf8(r.next));
        }
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // A press of a button that is off does nothing, as a click does nothing. (Qt 6.4 reports
    // such a button as enabled all the same.)
    void press_of_a_button_that_is_off_does_nothing()
    {
        // Row 2 is a started guided check showing a question with a back button.
        open_in(QSize(1120, 760), states()[2]);
        QStringList log;
        record_callbacks(*window, log);
        // Moving to question 1 is what turns the back button off.
        window->set_question_number(1);
        settle();
        QQuickItem* back = find_button(win()->contentItem(), QStringLiteral("Indietro"));
        // Precondition: the button exists and its item is off, so the press below tests the off
        // case.
        QVERIFY(back && !back->isEnabled());
        QAccessible::queryAccessibleInterface(back)->actionInterface()->doAction(press);
        // The record must be empty. The panel is not open in this state, so outcome adds nothing
        // of its own.
        QCOMPARE(outcome(log), QStringList());
    }
};

namespace {

const std::vector<State>& states()
{
    // Built on the first call and kept afterwards. The order of rows fixes the indices used by
    // states()[n] in the slots.
    static const std::vector<State> table = {
        {"home", 0,
         [](QtWindow& w, velmora::Session& s) {
             // Fills the session with a sample register, and refresh_view pushes it into the
             // window. The counts checked below are therefore read back from the window.
             s.state = velmora::testing::full_register(2);
             velmora::refresh_view(w, s);
         },
         [](const QtWindow& w) {
             return QList<Element>{
                 text("REGOLAMENTI (UE) 2024/1689 E 2026/1744"),
                 text(q(w.deadline_text())),
                 text("Dal controllo alle azioni, tutto sul tuo computer."),
                 text("Verifica quali regole dell'AI Act si applicano e conserva i risultati."),
                 text("Controlla e documenta"),
                 text("Il checker ufficiale aiuta a comprendere le regole. Velmora EU salva il controllo, indica le "
                      "azioni e conserva lo storico sul computer."),
                 button("Avvia controllo guidato"),
                 button("Controlla un'operazione"),
                 button("Apri checker ufficiale UE"),
                 text("Da dove iniziare"),
                 text("1. Registra il sistema con le 40 domande e confronta le fonti ufficiali."),
                 text("2. Completa le azioni, salva il report e raccogli le prove indicate."),
                 text("3. Controlla una singola operazione quando devi decidere se procedere."),
                 text("4. Il controllo automatico è facoltativo. Serve a controllare operazioni inviate da un altro "
                      "programma, per esempio un chatbot o un gestionale."),
                 text("5. Apri il Registro per seguire controlli e operazioni nel tempo."),
                 text(QStringLiteral("Sistemi controllati: %1").arg(w.project_count())),
                 text(QStringLiteral("Controlli guidati salvati: %1").arg(w.assessment_count())),
                 text(QStringLiteral("Operazioni verificate: %1").arg(w.event_count())),
                 text(QStringLiteral("Operazioni da non eseguire: %1").arg(w.blocked_count())),
                 text(w.blocked_count() == 0 ? QStringLiteral("Registro: nessuna operazione bloccata")
                                             : QStringLiteral("Registro: %1 operazioni bloccate").arg(w.blocked_count())),
                 text("Ultimo controllo"),
                 text(q(w.last_check_text())),
             };
         }},
        {"guided intro", 1, [](QtWindow&, velmora::Session&) {},
         [](const QtWindow&) {
             // The intro row expects the drop-downs' initial prompts and no status strip.
             return intro_form("Scegli dal menu", "Scegli") + QList<Element>{
                 text("FORNITORE — crea o fa creare il sistema di intelligenza artificiale e lo offre con il proprio "
                      "nome, anche gratuitamente."),
                 text("UTILIZZATORE — usa per lavoro un sistema di intelligenza artificiale realizzato da altri, sotto "
                      "la propria responsabilità."),
                 text("ALTRI RUOLI — importatore, distributore o rappresentante autorizzato."),
                 text("Prima di iniziare"),
                 text("Prima inserisci i dati richiesti e scegli il tuo ruolo. Poi rispondi a 40 domande divise in 7 "
                      "sezioni per capire se l'AI Act si applica, quali rischi esistono e quali controlli documentare."),
                 text("Rispondi SÌ quando la frase descrive davvero il progetto e NO quando non lo descrive o il "
                      "controllo non è presente. Non cercare la risposta ‘giusta’: Velmora EU valuta ogni risposta "
                      "secondo la regola indicata."),
                 text("Alla fine riceverai un risultato SÌ oppure NO, il motivo e cosa fare. Nella pagina del report "
                      "potrai creare il fascicolo delle prove con report, checklist e cartella per i documenti. Tutto "
                      "resta su questo computer."),
                 button("Inizia le 40 domande"),
                 button("Cancella risposte e ricomincia"),
             };
         }},
        {"guided question", 1, [](QtWindow& w, velmora::Session& s) { started_at(w, s, 32, false); },
         [](const QtWindow& w) {
             // Expects the use and role entries that this setup leaves chosen, followed by the
             // question and the status strip.
             return intro_form("Selezione o gestione del personale", "Rappresentante autorizzato") +
                    question_step(w, "Scegli una risposta per continuare") +
                    QList<Element>{
                        button("Cancella risposte e ricomincia"),
                        status_bar(),
                        text(q(w.status_text())),
                    };
         }},
        {"guided last question", 1, [](QtWindow& w, velmora::Session& s) { started_at(w, s, 39, true); },
         [](const QtWindow& w) {
             // Here the answer line reports a recorded yes, and the finishing button appears
             // between the question and the reset button.
             return intro_form("Selezione o gestione del personale", "Rappresentante autorizzato") +
                    question_step(w, "Risposta registrata: SÌ") +
                    QList<Element>{
                        text("Hai completato le 40 domande. Per terminare il controllo, calcolare il risultato e "
                             "salvarlo, premi il pulsante qui sotto."),
                        button("Termina, calcola e salva il report"),
                        button("Cancella risposte e ricomincia"),
                        status_bar(),
                        text(q(w.status_text())),
                    };
         }},
        {"guided contradiction", 1, contradicted_check,
         [](const QtWindow& w) {
             // The window's intro message is expected between the form and the question, and the
             // status text is fixed rather than read from the window.
             return intro_form("Selezione o gestione del personale", "Rappresentante autorizzato") +
                    QList<Element>{text(q(w.intro_message()))} + question_step(w, "Risposta registrata: NO") +
                    QList<Element>{
                        button("Cancella risposte e ricomincia"),
                        status_bar(),
                        text("Il controllo non è stato salvato: correggi le risposte incongruenti."),
                    };
         }},
        {"guided report", 1, saved_check,
         [](const QtWindow& w) {
             return report_panel(w) + QList<Element>{
                 button("Correggi risposte"),
                 button("Nuovo controllo"),
                 status_bar(),
                 text("Controllo e report completo salvati sul computer."),
             };
         }},
        {"saved-file panel", 1,
         [](QtWindow& w, velmora::Session& s) {
             // Saves the check, creates the folder and then exports the text report, in that
             // order. The expected list then shows the folder path, followed by the saved-file
             // panel with its OK button.
             saved_check(w, s);
             velmora::create_evidence_folder(&w, s);
             velmora::export_report_txt(&w, s);
         },
         [](const QtWindow& w) {
             return report_panel(w) + QList<Element>{
                 text(q(w.evidence_folder())),
                 button("Correggi risposte"),
                 button("Nuovo controllo"),
                 text("REPORT SALVATO"),
                 text(q(w.saved_notice_text())),
                 button("OK"),
                 status_bar(),
                 text("Report salvato sul computer."),
             };
         }},
        {"operation", 2, [](QtWindow&, velmora::Session&) {},
         [](const QtWindow&) { return operation_form(QString(), {false, false, false, false, false, false}); }},
        {"operation result", 2,
         [](QtWindow& w, velmora::Session& s) {
             // Sets the system name and two ticks before checking. These are the first and last
             // entries of the tick array below.
             w.set_op_system("Assistente clienti");
             w.set_op_affects_person(true);
             w.set_op_labelled(true);
             // Running the check produces the result texts and the export button that follow the
             // form.
             velmora::check_operation(&w, s);
         },
         [](const QtWindow& w) {
             return operation_form("Assistente clienti", {true, false, false, false, false, true}) +
                    QList<Element>{
                        text("CONTROLLA PRIMA"),
                        text(q(w.op_result())),
                        button("Esporta report di monitoraggio"),
                        status_bar(),
                        text("CONTROLLA PRIMA — operazione controllata e registrata."),
                    };
         }},
        {"automatic", 3,
         [](QtWindow& w, velmora::Session& s) {
             // One rejected file gives one line in the rejected-files text. With no newline in the
             // summary, the list below has a single item.
             s.rejected_summary = velmora::format_rejected_files(
                 {"operazione-1.json — expected value at line 1 column 1; il file non contiene un'operazione valida"});
             // The folder shown on the page is placed under the session's data folder, so it is
             // different for each row.
             w.set_inbox_folder((s.data_dir / "inbox").string());
             velmora::refresh_view(w, s);
         },
         [](const QtWindow& w) {
             return QList<Element>{
                 text("Controllo automatico"),
                 text("Funzione avanzata e facoltativa, riservata ai progetti collegati a Velmora EU. A ogni apertura "
                      "dell'app parte DISATTIVATA."),
                 text("STATO: DISATTIVATO"),
                 text("Il controllo automatico non legge la cartella. Il controllo manuale continua a funzionare."),
                 text("Quando è attivo, Velmora EU controlla ogni 2,5 secondi soltanto i file ricevuti nella cartella "
                      "indicata. Non osserva il computer e non intercetta altri programmi."),
                 button("Attiva controllo automatico"),
                 text("Cartella usata dai progetti collegati:"),
                 text(q(w.inbox_folder())),
                 text("Come collegare un progetto"),
                 text("Per progetto si intende un software o servizio: per esempio chatbot, selezione del personale, "
                      "credito, istruzione, biometria, creazione di contenuti o gestione di servizi essenziali."),
                 text("1. Copia il percorso della cartella mostrata sopra."),
                 text("2. Consegna il percorso e il formato indicato nella Guida a chi gestisce il progetto."),
                 text("3. Il software deve salvare un file per ogni operazione. Ogni file deve indicare il nome del "
                      "sistema: è obbligatorio."),
                 text("4. Premi Prepara collegamento e consegna i file esportati a chi gestisce il software."),
                 button("Prepara collegamento"),
                 text("5. Quando il software invia correttamente i file, premi Attiva controllo automatico."),
                 button("Apri Guida al collegamento"),
                 button("Apri Normativa e fonti"),
                 text("Cosa succede ai file ricevuti"),
                 text("I file validi vengono controllati e registrati. I file non validi vengono separati e qui "
                      "compare il motivo."),
                 text("File non accettati"),
             } + lines_list("File non accettati", w.rejected_files_text());
         },
         true},
        {"register", 4,
         [](QtWindow& w, velmora::Session& s) {
             // A register with three entries. The two lists below take their items from the
             // window's event and assessment texts.
             s.state = velmora::testing::full_register(3);
             velmora::refresh_view(w, s);
         },
         [](const QtWindow& w) {
             return QList<Element>{
                 text("Registro locale"),
                 button("Report .txt"),
                 button("Registro .json"),
                 text("Qui trovi i Controlli guidati e le operazioni salvate sul computer. Report .txt esporta "
                      "l'ultimo Controllo guidato; Registro .json esporta l'intero storico."),
                 text("Operazioni controllate"),
             } + lines_list("Operazioni controllate", w.events_text()) + QList<Element>{text("Controlli guidati")} +
                    lines_list("Controlli guidati", w.assessments_text());
         }},
        {"regulations", 5, [](QtWindow&, velmora::Session&) {},
         [](const QtWindow& w) {
             return QList<Element>{
                 text("Normativa"),
                 text("Qui trovi le regole usate dal controllo, le scadenze principali, le fonti ufficiali e la data "
                      "dell'ultimo aggiornamento. Le date possono variare secondo il ruolo e il tipo di rischio."),
                 text("MODULO AI ACT · ATTIVO · VERSIONE 1.00.02"),
                 text("Regolamento (UE) 2024/1689, modificato dal Regolamento (UE) 2026/1744"),
                 text("Regole usate per valutare rischi, controlli, informazioni alle persone e singole operazioni. "
                      "Fonti verificate il 26/07/2026."),
                 text(q(w.deadline_text())),
                 text("Scadenze principali"),
                 text("02/02/2025 — pratiche vietate originarie e misure per la conoscenza dell'intelligenza "
                      "artificiale\n\n"
                      "02/08/2025 — gestione e obblighi GPAI\n\n"
                      "02/08/2026 — applicazione generale e articolo 50\n\n"
                      "02/12/2026 — nuovo divieto sui contenuti intimi non consensuali e termine della transizione "
                      "per determinate marcature\n\n"
                      "02/12/2027 — obblighi alto rischio dell'Allegato III\n\n"
                      "02/08/2028 — obblighi alto rischio per prodotti regolamentati"),
                 text("Fonti ufficiali"),
                 text("Articolo 50 e Code of Practice"),
                 text("Gli obblighi di trasparenza si applicano quando ricorrono i casi previsti. L'adesione al Code "
                      "of Practice è volontaria e non sostituisce le misure richieste dall'articolo 50."),
                 // The source buttons, read as texts.
                 text("Apri il testo ufficiale del Regolamento AI Act"),
                 text("Apri regole e calendario della Commissione europea"),
                 text("Apri il Regolamento (UE) 2026/1744"),
                 text("Apri le linee guida sull'articolo 50"),
                 text("Apri il Compliance Checker ufficiale"),
                 text("Apri le Risorse ufficiali AI Act"),
                 text("Apri informazioni e firma volontaria del Code of Practice"),
             };
         }},
        {"guide", 6, [](QtWindow&, velmora::Session&) {},
         [](const QtWindow&) {
             return QList<Element>{
                 text("Guida rapida"),
                 text("Velmora EU serve a capire quali regole dell'AI Act si applicano e cosa fare dopo il "
                      "controllo."),
                 text("1. Esegui il Controllo guidato"),
                 text("Scegli l'uso del sistema e il tuo ruolo. Rispondi alle 40 domande. Alla fine premi Termina, "
                      "calcola e salva il report."),
                 text("2. Leggi il risultato"),
                 text("SÌ: dalle risposte non risultano blocchi. NO: devi completare le azioni indicate. DA "
                      "VERIFICARE: mancano informazioni per concludere."),
                 text("3. Salva il report e crea il fascicolo"),
                 text("Esporta il report in formato testo, Word o PDF. Premi Crea fascicolo delle prove: Velmora EU "
                      "apre una cartella con report, checklist e Documenti da inserire. Copia lì i documenti reali "
                      "richiesti dalla checklist."),
                 text("4. Controlla un'operazione"),
                 text("Indica il sistema, seleziona cosa fa l'operazione e quali protezioni sono presenti. Il "
                      "risultato indica: PUOI PROCEDERE, CONTROLLA PRIMA oppure NON PROCEDERE."),
                 text("5. Controllo automatico — facoltativo"),
                 text("Un progetto può essere, per esempio, un chatbot, un sistema per il personale, il credito, "
                      "l'istruzione, la biometria, i contenuti o i servizi essenziali. Per collegarlo, copia il "
                      "percorso mostrato nella pagina Controllo automatico e consegnalo, insieme al formato indicato "
                      "nella Guida, a chi gestisce il progetto. Il progetto deve salvare in quella cartella un file "
                      "per ogni operazione. Poi premi Attiva controllo automatico. Se non hai un progetto da "
                      "collegare, lascialo disattivato."),
                 text("Dati e privacy"),
                 text("Controlli e report restano sul computer. Le fonti ufficiali e il modulo feedback si aprono nel "
                      "browser soltanto quando premi il relativo pulsante."),
                 text("Fonte ufficiale"),
                 text("Apri il testo ufficiale del Regolamento AI Act"),
                 text("Velmora EU aiuta a controllare e documentare il sistema. Non invia automaticamente il report e "
                      "non sostituisce le decisioni del responsabile."),
             };
         }},
        {"feedback", 7, [](QtWindow&, velmora::Session&) {},
         [](const QtWindow&) {
             return QList<Element>{
                 text("Feedback"),
                 text("Velmora EU è gratuito. Puoi inviare privatamente una recensione positiva, segnalare un "
                      "problema o proporre un miglioramento."),
                 text("Invio volontario"),
                 text("L'app non invia automaticamente dati, risposte o informazioni personali. Il modulo si apre nel "
                      "browser e il feedback viene trasmesso soltanto quando premi Invia feedback."),
                 button("Apri il modulo feedback privato"),
                 text("Il modulo è gestito da Quintavo e non pubblica commenti sul sito."),
             };
         }},
        {"business", 8, [](QtWindow&, velmora::Session&) {},
         [](const QtWindow&) {
             return QList<Element>{
                 text("Versione Aziende"),
                 text("Soluzioni professionali personalizzate, disponibili su richiesta per organizzazioni e gruppi "
                      "di lavoro."),
                 text("Collegamenti ai software aziendali"),
                 text("Controllo delle operazioni inviate da chatbot, gestionali o sistemi interni."),
                 text("Lavoro in gruppo"),
                 text("Più utenti possono partecipare con ruoli, responsabilità e approvazioni distinte."),
                 text("Scadenze e promemoria"),
                 text("Avvisi per controlli da ripetere, documenti mancanti e scadenze normative."),
                 text("Fascicoli e report aziendali"),
                 text("Raccolta ordinata di prove e report relativi a più sistemi."),
                 text("Report personalizzati"),
                 text("Report con logo, intestazione, sezioni e formato concordati con l'organizzazione."),
                 text("Altri moduli normativi"),
                 text("Controlli e scadenze dedicati alle normative richieste."),
                 text("Configurazione e aggiornamenti"),
                 text("Preparazione iniziale e aggiornamento delle regole utilizzate."),
                 button("Richiedi informazioni"),
                 text("Il modulo si apre nel browser. Velmora EU resta aperto: per tornare, selezionalo dalla barra "
                      "delle applicazioni."),
             };
         }},
    };
    // Returned by reference; the static table outlives every caller.
    return table;
}

}  // namespace

// Creates the application and runs every private slot in turn. Slots with a _data companion run
// once per row it adds.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
