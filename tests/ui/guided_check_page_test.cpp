// The guided check page as loaded from the real QML: which blocks exist in which state and
// where they stand, what each shows, which callback each button invokes, the two selectors,
// the report panel, the text menu, and a whole check run against the real handlers.

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "compliance/guided/question_catalogue.h"
#include "compliance/operations/inbox/poll.h"
#include "compliance/register/session.h"
#include "compliance/window/view_refresh.h"
#include "support/fake_programs.h"
#include "window_states.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;

namespace {

// The blocks of the page column, top to bottom, by the objectName of their slot.
const QStringList all_blocks = {"subtitle_slot",      "use_label_slot",     "use_selector_slot", "role_label_slot",
                                "role_selector_slot", "intro_message_slot", "role_legend_slot",  "start_box_slot",
                                "question_step_slot", "end_notice_slot",    "bottom_row_slot",   "report_panel_slot"};

// The use selector's model in order. Index 0 is the placeholder, which stands for an empty
// intended use, and "Istruzione o formazione" is at index 5, as blocks_are_built_afresh checks.
const QStringList intended_uses = {"Scegli dal menu",
                                   "Chatbot o assistente virtuale",
                                   "Creazione o modifica di testi, immagini, audio o video",
                                   "Riconoscimento o analisi biometrica",
                                   "Gestione di infrastrutture critiche",
                                   "Istruzione o formazione",
                                   "Selezione o gestione del personale",
                                   "Accesso a servizi essenziali, credito o assicurazioni",
                                   "Attività delle forze dell'ordine",
                                   "Migrazione, asilo o controllo delle frontiere",
                                   "Giustizia o processi democratici",
                                   "Componente di sicurezza di un prodotto",
                                   "Altro"};

// The role selector's model. Index 0 is shown while the role is "Da definire", and "Fornitore" is
// at index 1.
const QStringList roles = {"Scegli",      "Fornitore",    "Utilizzatore",
                           "Importatore", "Distributore", "Rappresentante autorizzato"};


// A state of the window's guided check properties.
struct CheckState {
    // The field order is the order of the brace lists in the data rows. For example, {"1. Report",
    // true, "", 7} means report, started, message and question number, with answered left false.
    std::string report;
    bool started = false;
    std::string message;
    // Questions are counted from 1, so a default state stands on the first question.
    int number = 1;
    // Whether the current question has an answer. On question 40 this decides whether the finish
    // button is enabled and which end notice is shown.
    bool answered = false;
};

// Writes every field through the window's setters. The total is always 40, so counters read
// "Domanda n di 40" and the progress fill is number/40 of the track.
void apply(QtWindow& window, const CheckState& s)
{
    window.set_report_text(s.report);
    window.set_check_started(s.started);
    window.set_intro_message(s.message);
    window.set_question_number(s.number);
    window.set_question_total(40);
    window.set_question_answered(s.answered);
}

}  // namespace

// Registers the type with the meta-type system, so that it can be a QTest data column and be read
// back with QFETCH. The macro is placed at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(CheckState)

class GuidedCheckPageTest : public QObject {
    Q_OBJECT

    std::shared_ptr<QtWindow> window;
    // The callback names that record_every_callback appends to as buttons invoke them. It is
    // cleared in init, so each test compares only its own calls, for example {"answer(true)"}.
    QStringList calls;

    QQuickWindow* win() const { return quick(*window); }

    // The guided check page is the page shown in content slot 1, the one that set_current_page(1)
    // opens. The result is null while another page is current, which tests use to confirm that the
    // page has gone.
    QQuickItem* page() const { return page_in_slot(win()->contentItem(), 1); }

    QQuickItem* slot(const QString& name) const { return find_named(page(), name); }

    // The block in a slot, or null while it does not exist.
    QQuickItem* block(const QString& name) const
    {
        QQuickItem* s = slot(name);
        // A slot can exist while its block does not. The block is the slot's item property, which
        // is null while the slot builds nothing.
        return s ? s->property("item").value<QQuickItem*>() : nullptr;
    }

    // The result keeps the order of all_blocks, so comparisons with the expected lists also check
    // the top-to-bottom order.
    QStringList present_blocks() const
    {
        QStringList present;
        for (const QString& name : all_blocks) {
            if (block(name)) present << name;
        }
        return present;
    }

    // The item with exactly this text inside root, or null.
    static QQuickItem* find_text(QQuickItem* root, const QString& text)
    {
        QQuickItem* found = nullptr;
        if (!root) return nullptr;
        visit_items(root, [&](QQuickItem* item) {
            // Buttons are skipped, so a text that is also a button label gives the plain text
            // item. The first match in visit order wins.
            if (!found && item->property("text").toString() == text && !item->inherits("QQuickAbstractButton"))
                found = item;
        });
        return found;
    }

    QQuickItem* button(const QString& text) const { return find_button(page(), text); }

    // Lets the window and the page bring their blocks up to date, as before the next frame.
    void settle() const
    {
        // Three rounds let a deferred deletion that posts further events complete. Waiting for
        // polish then lets the layouts settle before any geometry is read.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QQuickTest::qWaitForPolish(win());
    }

    // Scrolls the page so that the item is in view.
    void bring_into_view(QQuickItem* item) const
    {
        // Needed before a click, which lands on the item's scene centre and so must fall inside
        // the page's view.
        scroll_to(flickable(), item);
        settle();
    }

    // Fails the current test with the button's text when the button is missing. Otherwise the
    // button is scrolled into view and then clicked, and the resulting changes settle before
    // returning.
    void press(const QString& text) const
    {
        QQuickItem* b = button(text);
        QVERIFY2(b, qPrintable(text));
        bring_into_view(b);
        click(win(), b);
        settle();
    }

    // The page's scroll view and the flickable inside it.
    QQuickItem* flickable() const { return find_class(page(), "QQuickFlickable"); }

    // The width the page asks of its scroll area. page_scrolls_sideways_when_the_column_needs_it
    // expects it to equal the flickable's contentWidth.
    double scroll_width() const { return page()->property("scroll_width").toDouble(); }

    void open_page(const CheckState& state = {})
    {
        // The state is written before the page is shown, so the blocks are built from it rather
        // than built first and updated afterwards.
        apply(*window, state);
        window->set_current_page(1);
        settle();
        QVERIFY(page());
    }

    // A session of its own, its data in the folder, on the real handlers; the window shows it.
    std::shared_ptr<velmora::Session> session_with_handlers(const velmora::testing::TempDir& temp)
    {
        // The data folder sits inside the temporary folder, so whatever the handlers save stays
        // there.
        auto session = std::make_shared<velmora::Session>();
        session->data_dir = temp / "data";
        // The handlers are installed before the view is refreshed from the session, so the window
        // shows the session's state with the real callbacks already in place.
        velmora::app::install_handlers(window, session);
        velmora::refresh_view(*window, *session);
        return session;
    }

    // A double-click interval long enough that a loaded machine never lets it pass between two
    // clicks, until the end of the caller's scope.
    [[nodiscard]] static auto long_double_click()
    {
        // QStyleHints is application-wide, so the old interval is kept here and restored by the
        // returned guard.
        QStyleHints* hints = QGuiApplication::styleHints();
        const int old_interval = hints->mouseDoubleClickInterval();
        hints->setMouseDoubleClickInterval(2000);
        // The guard restores the old interval when it goes out of scope. It is marked nodiscard
        // because an unnamed guard would restore the interval at once.
        return qScopeGuard([hints, old_interval] { hints->setMouseDoubleClickInterval(old_interval); });
    }

    // Opens a selector and clicks one of its entries, as a user does.
    void choose(const QString& selector_slot, const QString& entry) const
    {
        QQuickItem* selector = block(selector_slot);
        QVERIFY2(selector, qPrintable(selector_slot));
        // A click on the closed selector opens its popup. The entry is then looked up by its text
        // in the popup's list and clicked, as a user would do.
        click(win(), selector);
        settle();
        QObject* popup = selector->property("popup").value<QObject*>();
        QVERIFY(popup && popup->property("opened").toBool());
        QQuickItem* list = popup->property("contentItem").value<QQuickItem*>();
        QQuickItem* delegate = find_button(list, entry);
        QVERIFY2(delegate, qPrintable(entry));
        click(win(), delegate);
        settle();
        // Waits, retrying, until the popup is no longer visible, so the next step does not run
        // while it still covers the page.
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

private slots:
    // Installed once, so that cleanup can fail any test that emitted a warning.
    void initTestCase() { Warnings::install(); }

    void init()
    {
        // A fresh window for every test and row. Every callback only records its name, so any real
        // work comes from session_with_handlers.
        window = open_window();
        calls.clear();
        record_every_callback(*window, calls);
    }

    // The window goes first and the events are processed, so warnings from its teardown also count
    // against the test.
    void cleanup()
    {
        window.reset();
        QCoreApplication::processEvents();
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // Which blocks exist follows from five properties; absent blocks take no room.
    void blocks_follow_the_check_state_data()
    {
        QTest::addColumn<CheckState>("state");
        QTest::addColumn<QStringList>("expected");
        const QStringList form = {"subtitle_slot", "use_label_slot", "use_selector_slot", "role_label_slot",
                                  "role_selector_slot"};
        // With no check started and no report, the form is followed by the role legend, the start
        // box and the bottom row.
        QTest::newRow("intro") << CheckState{} << form + QStringList{"role_legend_slot", "start_box_slot", "bottom_row_slot"};
        QTest::newRow("intro with a message")
            << CheckState{"", false, "Scegli dal menu che cosa fa principalmente il sistema."}
            << form + QStringList{"intro_message_slot", "role_legend_slot", "start_box_slot", "bottom_row_slot"};
        // Two blanks still show the message slot, so emptiness is judged on the string as given,
        // not on its trimmed text.
        QTest::newRow("a message of blanks is not empty")
            << CheckState{"", false, "  "}
            << form + QStringList{"intro_message_slot", "role_legend_slot", "start_box_slot", "bottom_row_slot"};
        QTest::newRow("question 1") << CheckState{"", true, "", 1}
                                    << form + QStringList{"question_step_slot", "bottom_row_slot"};
        QTest::newRow("question 39") << CheckState{"", true, "", 39}
                                     << form + QStringList{"question_step_slot", "bottom_row_slot"};
        // Question 40 adds the end notice, and the message slot appears above the question step.
        QTest::newRow("question 40 with a message")
            << CheckState{"", true, "RISPOSTE INCONGRUENTI: x", 40}
            << form + QStringList{"intro_message_slot", "question_step_slot", "end_notice_slot", "bottom_row_slot"};
        // A non-empty report replaces the whole column with the report panel, whatever the other
        // fields hold, as the next row also shows.
        QTest::newRow("report") << CheckState{"1. Report", false, "", 1} << QStringList{"report_panel_slot"};
        QTest::newRow("report whatever the rest")
            << CheckState{"1. Report", true, "Compila il campo obbligatorio: ruolo.", 40, true}
            << QStringList{"report_panel_slot"};
    }
    // Beyond which blocks exist, this checks where they stand.
    void blocks_follow_the_check_state()
    {
        QFETCH(CheckState, state);
        QFETCH(QStringList, expected);
        open_page(state);
        QCOMPARE(present_blocks(), expected);

        // The header, then each block 12 px under the one before, all 28 px in and as wide
        // as the column; the fixed heights are those of the blocks.
        const QMap<QString, double> heights = {
            {"subtitle_slot", 20},       {"use_label_slot", 20},     {"use_selector_slot", 42},
            {"role_label_slot", 20},     {"role_selector_slot", 42}, {"intro_message_slot", 24},
            {"role_legend_slot", 100},   {"start_box_slot", 285},    {"question_step_slot", 310},
            {"bottom_row_slot", 42},     {"report_panel_slot", 760}};
        const QRectF page_rect = scene_rect(page());
        const double cw = window->content_width();
        QCOMPARE(page_rect.width(), cw);
        QQuickItem* header = find_text(page(), QStringLiteral("Controllo guidato AI Act"));
        QVERIFY(header);
        // The header stands 28 px in from the page's left and the top, spans the column less 28 px
        // on each side, and is 32 px tall.
        QCOMPARE(scene_rect(header), QRectF(page_rect.left() + 28, 28, cw - 56, 32));
        // The first block starts 12 px under the header: 28 + 32 + 12 = 72. The subtitle then
        // spans 72 to 92, and the use label starts at 104.
        double next_top = 28 + 32 + 12;
        for (const QString& name : expected) {
            QQuickItem* b = block(name);
            const QRectF r = scene_rect(b);
            QCOMPARE(r.left(), page_rect.left() + 28);
            QCOMPARE(r.width(), cw - 56);
            QCOMPARE(r.top(), next_top);
            // Blocks whose height is not fixed, such as the end notice, are checked only for their
            // place and width.
            if (heights.contains(name)) QCOMPARE(r.height(), heights[name]);
            next_top = r.bottom() + 12;
        }
    }

    // A block shows the window's properties as they are when it is built: nothing of an
    // earlier instance survives, and a new visit starts scrolled to the top.
    void blocks_are_built_afresh()
    {
        open_page();
        choose("use_selector_slot", "Istruzione o formazione");
        choose("role_selector_slot", "Fornitore");
        QPointer<QQuickItem> selector = block("use_selector_slot");
        // Index 5 is "Istruzione o formazione" in intended_uses.
        QCOMPARE(selector->property("currentIndex").toInt(), 5);

        // The report replaces the form, then "Correggi risposte" brings the form back.
        apply(*window, {"1. Report", true, "", 7});
        settle();
        // The QPointer becomes null once the old selector is deleted, which shows that the report
        // really removed it.
        QTRY_VERIFY(selector.isNull());
        apply(*window, {"", true, "", 7});
        settle();
        // A new selector object must show index 5 again. Its value comes from the window's
        // property, not from the deleted instance.
        QVERIFY(block("use_selector_slot") != selector.data());
        QCOMPARE(block("use_selector_slot")->property("currentIndex").toInt(), 5);
        QCOMPARE(block("role_selector_slot")->property("currentIndex").toInt(), 1);
        QCOMPARE(window->intended_use(), std::string("Istruzione o formazione"));
        QCOMPARE(window->selected_role(), std::string("Fornitore"));

        // Scrolled down, left, and visited again.
        flickable()->setProperty("contentY", 120.0);
        window->set_current_page(0);
        settle();
        // On page 0 the guided page does not exist at all.
        QVERIFY(!page());
        window->set_current_page(1);
        settle();
        QCOMPARE(flickable()->property("contentY").toDouble(), 0.0);
        QCOMPARE(block("role_selector_slot")->property("currentText").toString(), QStringLiteral("Fornitore"));
        QCOMPARE(window->selected_role(), std::string("Fornitore"));
    }


    // The report replaces the form, and the form the report, from the top of the page,
    // wherever the user had scrolled to.
    void report_and_form_are_shown_from_their_top()
    {
        // At 1120 by 650 the page is taller than its view, so a scroll position away from the top
        // is possible.
        win()->resize(1120, 650);
        open_page({"", true, "", 40, true});
        // Stub handlers that only switch between report and form, so only the page's own scrolling
        // is tested.
        window->on_finish_check([this] { window->set_report_text("1. Report"); });
        window->on_edit_answers([this] { window->set_report_text(""); });
        press("Termina, calcola e salva il report");
        QVERIFY(block("report_panel_slot"));
        QCOMPARE(flickable()->property("contentY").toDouble(), 0.0);
        press("Correggi risposte");
        QVERIFY(block("question_step_slot"));
        QCOMPARE(flickable()->property("contentY").toDouble(), 0.0);
    }

    // Whether the whole item stands inside the page's view.
    bool in_view(const QQuickItem* item) const
    {
        // No tolerance: an item cut off by even a fraction of a pixel counts as out of view.
        const QQuickItem* f = flickable();
        const QRectF view = scene_rect(f);
        const QRectF r = scene_rect(item);
        return r.top() >= view.top() && r.bottom() <= view.bottom();
    }

    // Opened by keys, the report takes the focus into its text and still shows its title and
    // its coverage line above it.
    void report_opened_by_keys_shows_its_title_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("900x650") << QSize(900, 650);
    }
    void report_opened_by_keys_shows_its_title()
    {
        QFETCH(QSize, size);
        win()->resize(size);
        open_page({"", true, "", 40, true});
        window->on_finish_check([this] {
            QStringList lines;
            // 120 lines make the report much taller than the view at both sizes, so the panel
            // cannot fit whole.
            for (int i = 1; i <= 120; ++i) lines << QStringLiteral("%1. Riga del report").arg(i);
            window->set_evidence_coverage(40);
            window->set_report_text(lines.join('\n').toStdString());
        });
        QQuickItem* finish = button("Termina, calcola e salva il report");
        bring_into_view(finish);
        // The focus is set with the Tab reason and Space presses the button, just as the keyboard
        // would.
        finish->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(win(), Qt::Key_Space);
        settle();
        // The focus is expected in the report's text area once the report opens.
        QTRY_COMPARE(win()->activeFocusItem(), find_named(page(), "report_area"));
        // The short wait and the settle let any scrolling that follows the focus finish before the
        // title and coverage line are checked.
        QTest::qWait(50);
        settle();
        QVERIFY(in_view(find_text(page(), "Report completo del controllo")));
        QVERIFY(in_view(find_named(page(), "coverage_line")));
    }

    // A start refused for a missing choice shows the message above the start button, which
    // stays under the pointer; once the questions start the page ends where its content does
    // again, and the question's card is seen whole from its top, question after question.
    void questions_after_an_early_start_are_seen_whole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("900x650") << QSize(900, 650);
    }
    // The first click is refused because nothing has been chosen yet.
    void questions_after_an_early_start_are_seen_whole()
    {
        QFETCH(QSize, size);
        win()->resize(size);
        velmora::testing::TempDir temp;
        const auto session = session_with_handlers(temp);
        open_page();
        QQuickItem* start = button("Inizia le 40 domande");
        bring_into_view(start);
        const QPoint at = centre_of(start);
        QTest::mouseMove(win(), at);
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        QVERIFY(block("intro_message_slot"));
        // The message pushes content down, yet the start button must still cover the point just
        // clicked, so a second click there starts the check.
        QVERIFY(scene_rect(start).contains(at));

        window->set_intended_use("Istruzione o formazione");
        window->set_selected_role("Utilizzatore");
        settle();
        // Waiting past the double-click interval makes the second click at the same spot a new
        // click rather than the second half of a double click.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        QVERIFY(window->check_started());
        QVERIFY(!block("intro_message_slot"));
        QQuickItem* f = flickable();
        for (int question = 1; question <= 3; ++question) {
            QTest::qWait(50);
            settle();
            QCOMPARE(window->question_number(), question);
            // The largest scroll position the page offers now, compared with the one its column
            // needs: the column's implicit height plus 56 px of margin, less the view's height.
            // The 0.5 px allowance absorbs rounding. Larger means room was kept from the layout
            // before the start.
            const double end = std::max(0.0, page()->property("contentHeight").toDouble() - f->height());
            const double natural = std::max(0.0, find_named(page(), "page_column")->implicitHeight() + 56 - f->height());
            QVERIFY2(end <= natural + 0.5, qPrintable(QStringLiteral("%1 > %2").arg(end).arg(natural)));
            // The question card must be wholly inside the view after each answer, for three
            // questions in a row.
            QVERIFY(in_view(block("question_step_slot")));
            QQuickItem* no = button("NO — continua");
            bring_into_view(no);
            click(win(), no);
            settle();
        }
    }

    // All the writes of one handler take effect together: only the blocks of the final
    // state are built, each once.
    void one_handlers_writes_build_the_final_blocks_only()
    {
        open_page({"1. Report", true});
        QPointer<QQuickItem> panel = block("report_panel_slot");
        std::vector<std::unique_ptr<QSignalSpy>> built;
        // One spy per slot counts how often the slot builds its block, so the test can tell
        // whether an intermediate state was built.
        for (const QString& name : all_blocks) built.push_back(std::make_unique<QSignalSpy>(slot(name), SIGNAL(loaded())));
        // The handler passes through question 40 and a started check before ending on question 1
        // with the check not started.
        window->on_restart_check([this] {
            window->set_report_text("");
            window->set_question_number(40);
            window->set_check_started(false);
            window->set_question_number(1);
            window->set_status_text("Percorso azzerato. Rivedi l'introduzione prima di ripartire.");
        });
        press("Nuovo controllo");
        QStringList loaded;
        for (int i = 0; i < all_blocks.size(); ++i) {
            // A slot that built twice would show that an intermediate state was built.
            QVERIFY(built[i]->count() <= 1);
            if (built[i]->count() == 1) loaded << all_blocks[i];
        }
        // Only the intro blocks are built, and the question step and end notice that question 40
        // would call for are not.
        QCOMPARE(loaded, QStringList({"subtitle_slot", "use_label_slot", "use_selector_slot", "role_label_slot",
                                      "role_selector_slot", "role_legend_slot", "start_box_slot", "bottom_row_slot"}));
        // Retried because the panel is removed through a deferred deletion.
        QTRY_VERIFY(panel.isNull());

        // A handler that changes the page's properties and leaves the page: nothing is
        // built for the page that goes, and nothing complains.
        window->on_begin_questions([this] {
            window->set_check_started(true);
            window->set_intro_message("");
            // The page is left in the same handler. Warnings raised while building for a page that
            // is going away would fail the test in cleanup.
            window->set_current_page(0);
        });
        press("Inizia le 40 domande");
        QVERIFY(!page());
    }

    void selectors_hold_their_entries()
    {
        open_page();
        // The models must match the two lists exactly, in order.
        QCOMPARE(block("use_selector_slot")->property("model").toStringList(), intended_uses);
        QCOMPARE(block("role_selector_slot")->property("model").toStringList(), roles);
        for (const char* name : {"use_selector_slot", "role_selector_slot"}) {
            QQuickItem* selector = block(name);
            QCOMPARE(selector->property("currentIndex").toInt(), 0);
            QVERIFY(selector->isEnabled());
        }
        // The use label is a row of three texts: the question, the required-field marker and the
        // article reference.
        QCOMPARE(QStringList({block("use_label_slot")->childItems()[0]->childItems()[0]->property("text").toString(),
                              block("use_label_slot")->childItems()[0]->childItems()[1]->property("text").toString(),
                              block("use_label_slot")->childItems()[0]->childItems()[2]->property("text").toString()}),
                 QStringList({"Che cosa fa principalmente il sistema?", "* campo obbligatorio", "· Art. 3, punto 12"}));
        // Only the first and third children are compared by text. The second is the marker, whose
        // place and look are checked below.
        QCOMPARE(QStringList({block("role_label_slot")->childItems()[0]->childItems()[0]->property("text").toString(),
                              block("role_label_slot")->childItems()[0]->childItems()[2]->property("text").toString()}),
                 QStringList({"Ruolo rispetto al sistema", "· Art. 3"}));
        // The three texts stand together at the left edge, 4 px apart.
        const QList<QQuickItem*> texts = block("role_label_slot")->childItems()[0]->childItems();
        QCOMPARE(scene_rect(texts[0]).left(), scene_rect(block("role_label_slot")).left());
        // The marker starts 4 px after the end of the first text.
        QCOMPARE(scene_rect(texts[1]).left(), scene_rect(texts[0]).right() + 4);
        QCOMPARE(colour(texts[1]), QColor("#FFCC00"));
        QCOMPARE(texts[1]->property("font").value<QFont>().weight(), QFont::Bold);
        QCOMPARE(colour(texts[2]), QColor("#AFC0DB"));
    }

    // Each choice writes its property; the first entry empties the intended use and takes
    // the role back to "Da definire"; choosing the entry already shown counts too.
    void selectors_write_their_property_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a use") << "use_selector_slot" << QStringList{"Istruzione o formazione"}
                               << "Istruzione o formazione";
        QTest::newRow("the last use") << "use_selector_slot" << QStringList{"Altro"} << "Altro";
        // Choosing the first entry after a real use empties the property again.
        QTest::newRow("a use, then the first entry")
            << "use_selector_slot" << QStringList{"Attività delle forze dell'ordine", "Scegli dal menu"} << "";
        // Choosing the first entry while it is already shown still writes the property, so the
        // choice is taken even though nothing on screen changes.
        QTest::newRow("the first entry alone") << "use_selector_slot" << QStringList{"Scegli dal menu"} << "";
        // "(reset)" changes the properties from outside. The same entry chosen again afterwards
        // must be written again.
        QTest::newRow("the same use after a reset")
            << "use_selector_slot" << QStringList{"Altro", "(reset)", "Altro"} << "Altro";
        QTest::newRow("a role") << "role_selector_slot" << QStringList{"Rappresentante autorizzato"}
                                << "Rappresentante autorizzato";
        // The role's first entry writes "Da definire" rather than an empty string.
        QTest::newRow("a role, then the first entry")
            << "role_selector_slot" << QStringList{"Fornitore", "Scegli"} << "Da definire";
        QTest::newRow("the same role after a reset")
            << "role_selector_slot" << QStringList{"Importatore", "(reset)", "Importatore"} << "Importatore";
    }
    void selectors_write_their_property()
    {
        QFETCH(QString, selector);
        QFETCH(QStringList, choices);
        QFETCH(QString, expected);
        open_page();
        for (const QString& choice : choices) {
            // Resetting from outside must take the selector back to index 0, the placeholder
            // entry.
            if (choice == "(reset)") {
                window->set_intended_use("");
                window->set_selected_role("Da definire");
                settle();
                QCOMPARE(block(selector)->property("currentIndex").toInt(), 0);
                continue;
            }
            choose(selector, choice);
            QCOMPARE(block(selector)->property("currentText").toString(), choice);
        }
        // The property the row's selector writes.
        const std::string value = selector == "use_selector_slot" ? window->intended_use() : window->selected_role();
        QCOMPARE(QString::fromStdString(value), expected);
        // The other property is untouched, and the choice alone starts nothing.
        if (selector == "use_selector_slot") QCOMPARE(window->selected_role(), std::string("Da definire"));
        else QCOMPARE(window->intended_use(), std::string());
        // No callback may run: choosing alone neither starts the check nor calls a handler.
        QCOMPARE(calls, QStringList());
    }

    // Every button invokes its callback and nothing else; disabled ones invoke nothing.
    void buttons_invoke_their_callback_data()
    {
        QTest::addColumn<CheckState>("state");
        QTest::addColumn<std::string>("folder");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        const CheckState intro;
        const CheckState q1{"", true, "", 1};
        const CheckState q2{"", true, "", 2, true};
        const CheckState q40{"", true, "", 40, false};
        const CheckState q40_answered{"", true, "", 40, true};
        const CheckState report{"1. Report", true, "", 40, true};
        // The empty folder column leaves "Apri fascicolo" disabled. Only the "open folder" row
        // gives a path.
        QTest::newRow("start") << intro << std::string() << "Inizia le 40 domande" << QStringList{"begin_questions"};
        QTest::newRow("reset on the intro") << intro << std::string() << "Cancella risposte e ricomincia"
                                            << QStringList{"restart_check"};
        QTest::newRow("yes") << q1 << std::string() << "SÌ — continua" << QStringList{"answer(true)"};
        QTest::newRow("no") << q1 << std::string() << "NO — continua" << QStringList{"answer(false)"};
        // On question 1 "Indietro" is disabled, so the expected list is empty.
        QTest::newRow("back on question 1") << q1 << std::string() << "Indietro" << QStringList{};
        QTest::newRow("back on question 2") << q2 << std::string() << "Indietro" << QStringList{"go_back"};
        QTest::newRow("yes again on question 40") << q40_answered << std::string() << "SÌ — continua"
                                                  << QStringList{"answer(true)"};
        // On question 40 without an answer the finish button is disabled.
        QTest::newRow("finish without an answer") << q40 << std::string() << "Termina, calcola e salva il report"
                                                  << QStringList{};
        QTest::newRow("finish") << q40_answered << std::string() << "Termina, calcola e salva il report"
                                << QStringList{"finish_check"};
        QTest::newRow("reset on question 40") << q40_answered << std::string() << "Cancella risposte e ricomincia"
                                              << QStringList{"restart_check"};
        QTest::newRow("text") << report << std::string() << "Testo (.txt)" << QStringList{"save_txt"};
        QTest::newRow("rtf") << report << std::string() << "Word (.rtf)" << QStringList{"save_rtf"};
        QTest::newRow("pdf") << report << std::string() << "PDF (.pdf)" << QStringList{"save_pdf"};
        QTest::newRow("evidence folder") << report << std::string() << "Crea fascicolo delle prove"
                                         << QStringList{"make_evidence_folder"};
        QTest::newRow("open folder without one") << report << std::string() << "Apri fascicolo" << QStringList{};
        QTest::newRow("open folder") << report << std::string("/tmp/Fascicoli/VEU-1") << "Apri fascicolo"
                                     << QStringList{"show_evidence_folder"};
        QTest::newRow("correct") << report << std::string() << "Correggi risposte" << QStringList{"edit_answers"};
        QTest::newRow("new check") << report << std::string() << "Nuovo controllo" << QStringList{"restart_check"};
    }
    // An empty expected list means the button must be disabled. The press still happens, so a
    // disabled button that reacted would show up in calls.
    void buttons_invoke_their_callback()
    {
        QFETCH(CheckState, state);
        QFETCH(std::string, folder);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        window->set_evidence_folder(folder);
        open_page(state);
        QQuickItem* b = button(text);
        QVERIFY2(b, qPrintable(text));
        // Whether the button is enabled must match whether any callback is expected.
        QCOMPARE(b->isEnabled(), !expected.isEmpty());
        press(text);
        QCOMPARE(calls, expected);
        // The page changes nothing by itself.
        QCOMPARE(window->report_text(), state.report);
        QCOMPARE(window->check_started(), state.started);
    }

    // The question step shows the question properties as they are.
    void question_step_shows_the_question_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("answer_line");
        QTest::addColumn<QColor>("answer_colour");
        QTest::newRow("1, no answer") << 1 << false << false << "Scegli una risposta per continuare" << QColor("#FFCC00");
        // With no answer recorded, the prompt is shown even though the yes property is true:
        // answered decides first.
        QTest::newRow("2, no answer though yes") << 2 << false << true << "Scegli una risposta per continuare"
                                                 << QColor("#FFCC00");
        QTest::newRow("17, yes") << 17 << true << true << "Risposta registrata: SÌ" << QColor("#6EA8FF");
        QTest::newRow("40, no") << 40 << true << false << "Risposta registrata: NO" << QColor("#6EA8FF");
    }
    void question_step_shows_the_question()
    {
        QFETCH(int, number);
        QFETCH(bool, answered);
        QFETCH(bool, yes);
        QFETCH(QString, answer_line);
        QFETCH(QColor, answer_colour);
        // The question properties are written before the page opens, so the step is built with
        // them.
        window->set_question_section("B. Pratiche vietate");
        window->set_question_article("Art. 5");
        window->set_question_text("Il sistema valuta le persone in base al comportamento sociale?");
        window->set_question_help("Per esempio un punteggio che decide chi riceve un servizio.");
        window->set_answer_is_yes(yes);
        open_page({"", true, "", number, answered});
        QQuickItem* step = block("question_step_slot");
        auto text_of = [&](const char* name) { return find_named(step, name)->property("text").toString(); };
        // Section and article are joined with " · " on one line.
        QCOMPARE(text_of("question_section"), QStringLiteral("B. Pratiche vietate · Art. 5"));
        QCOMPARE(text_of("question_counter"), QStringLiteral("Domanda %1 di 40").arg(number));
        // The question text is prefixed with its number and a full stop.
        QCOMPARE(text_of("question_text"),
                 QStringLiteral("%1. Il sistema valuta le persone in base al comportamento sociale?").arg(number));
        QCOMPARE(text_of("question_help"),
                 QStringLiteral("In parole semplici: Per esempio un punteggio che decide chi riceve un servizio."));
        QCOMPARE(text_of("answer_line"), answer_line);
        QCOMPARE(colour(find_named(step, "answer_line")), answer_colour);
        // "Indietro" is enabled from question 2 onwards.
        QCOMPARE(button("Indietro")->isEnabled(), number >= 2);

        // The card's look, and the buttons 20 px above its lower edge.
        QCOMPARE(colour(step), QColor("#0B2D66"));
        QCOMPARE(border_colour(step), QColor("#2455A4"));
        QCOMPARE(step->property("radius").toDouble(), 8.0);
        const QRectF card = scene_rect(step);
        // SÌ sits 20 px in from the card's left and lower edges, NO 10 px to its right, and
        // "Indietro" 20 px in from the right.
        QCOMPARE(scene_rect(button("SÌ — continua")).bottom(), card.bottom() - 20);
        QCOMPARE(scene_rect(button("SÌ — continua")).left(), card.left() + 20);
        QCOMPARE(scene_rect(button("NO — continua")).left(), scene_rect(button("SÌ — continua")).right() + 10);
        QCOMPARE(scene_rect(button("Indietro")).right(), card.right() - 20);

        // The fill is number/40 of the track, centred in it.
        const QRectF track = scene_rect(find_named(step, "progress_track"));
        const QRectF fill = scene_rect(find_named(step, "progress_fill"));
        QCOMPARE(track, QRectF(card.left() + 20, track.top(), card.width() - 40, 5));
        // For question 17 the fill is 17/40 = 0.425 of the track's width. It is centred, so equal
        // parts of the track stay on each side.
        QCOMPARE(fill.width(), track.width() * number / 40);
        QCOMPARE(fill.center().x(), track.center().x());
        QCOMPARE(fill.height(), 5.0);
        QCOMPARE(colour(find_named(step, "progress_fill")), QColor("#6EA8FF"));
        QCOMPARE(colour(find_named(step, "progress_track")), QColor("#183C70"));
    }

    // A moving question: the counter, the number, the fill and "Indietro" change together,
    // and a wider window widens the track with the same share filled.
    void question_step_follows_changes()
    {
        open_page({"", true, "", 1});
        QQuickItem* step = block("question_step_slot");
        QQuickItem* fill = find_named(step, "progress_fill");
        QQuickItem* track = find_named(step, "progress_track");
        QVERIFY(!button("Indietro")->isEnabled());
        window->set_question_number(20);
        settle();
        // The same step object is kept and updated in place rather than rebuilt.
        QCOMPARE(block("question_step_slot"), step);
        QCOMPARE(find_named(step, "question_counter")->property("text").toString(), QStringLiteral("Domanda 20 di 40"));
        QVERIFY(button("Indietro")->isEnabled());
        // Question 20 fills exactly half the track.
        QCOMPARE(fill->width(), track->width() / 2);
        win()->resize(1600, 900);
        settle();
        // The track's width follows the window's: at 1600 px wide it is 1600 - 210 - 96 = 1294 px.
        QCOMPARE(track->width(), 1600 - 210 - 96.0);
        QCOMPARE(fill->width(), track->width() / 2);
        // A centred half fill starts a quarter of the track in: (track - track/2) / 2.
        QCOMPARE(fill->x(), track->width() / 4);
    }

    // On the last question: the end notice, and the finish button before the reset button.
    void last_question_offers_the_finish_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QColor>("notice_colour");
        // Question 39 has no end notice and no finish button. The row leaves notice empty for this
        // case.
        QTest::newRow("39") << 39 << true << QString() << QColor();
        QTest::newRow("40 without an answer")
            << 40 << false << "Ultima domanda: scegli SÌ oppure NO per poter terminare il controllo."
            << QColor("#FFCC00");
        QTest::newRow("40 answered")
            << 40 << true
            << "Hai completato le 40 domande. Per terminare il controllo, calcolare il risultato e salvarlo, premi il pulsante qui sotto."
            << QColor("#6EA8FF");
    }
    void last_question_offers_the_finish()
    {
        QFETCH(int, number);
        QFETCH(bool, answered);
        QFETCH(QString, notice);
        QFETCH(QColor, notice_colour);
        // The answered flag decides both the notice's text and whether the finish button is
        // enabled.
        open_page({"", true, "", number, answered});
        QQuickItem* end = block("end_notice_slot");
        QQuickItem* row = block("bottom_row_slot");
        QQuickItem* reset = button("Cancella risposte e ricomincia");
        QQuickItem* finish = button("Termina, calcola e salva il report");
        if (notice.isEmpty()) {
            QVERIFY(!end);
            QVERIFY(!finish);
            // Without the finish button, the reset button moves to the row's left edge.
            QCOMPARE(scene_rect(reset).left(), scene_rect(row).left());
        } else {
            QCOMPARE(end->property("text").toString(), notice);
            QCOMPARE(colour(end), notice_colour);
            QCOMPARE(end->property("font").value<QFont>().pixelSize(), 13);
            QCOMPARE(end->property("font").value<QFont>().weight(), QFont::Bold);
            QVERIFY(finish);
            QCOMPARE(finish->isEnabled(), answered);
            QCOMPARE(scene_rect(finish).topLeft(), scene_rect(row).topLeft());
            // The finish takes the row's top-left corner, and the reset button follows 6 px to its
            // right.
            QCOMPARE(scene_rect(reset).left(), scene_rect(finish).right() + 6);
            QCOMPARE(finish->height(), 40.0);
        }
        QCOMPARE(scene_rect(reset).top(), scene_rect(row).top());
        QCOMPARE(reset->height(), 40.0);
        QCOMPARE(row->height(), 42.0);
    }

    void start_box_and_legend_texts()
    {
        open_page();
        QQuickItem* box = block("start_box_slot");
        QVERIFY(find_text(box, "Prima di iniziare"));
        QCOMPARE(colour(find_text(box, "Prima di iniziare")), QColor("#6EA8FF"));
        // The curly quotes are written as escapes and must match the shown text exactly.
        const QString second = QStringLiteral(
            "Rispondi SÌ quando la frase descrive davvero il progetto e NO quando non lo descrive o il controllo non "
            "è presente. Non cercare la risposta \u2018giusta\u2019: Velmora EU valuta ogni risposta secondo la "
            "regola indicata.");
        QVERIFY(find_text(box, second));
        QCOMPARE(colour(find_text(box, second)), QColor("#C4D3EA"));
        // The start button spans the card's inner width and ends 20 px above its lower edge.
        const QRectF card = scene_rect(box);
        // The start button sits 20 px in from the card's sides and ends 20 px above its lower
        // edge, so it spans from card.bottom() - 52 to card.bottom() - 20.
        QCOMPARE(scene_rect(button("Inizia le 40 domande")), QRectF(card.left() + 20, card.bottom() - 20 - 32,
                                                                      card.width() - 40, 32));

        QQuickItem* legend = block("role_legend_slot");
        const QString provider = QStringLiteral(
            "FORNITORE — crea o fa creare il sistema di intelligenza artificiale e lo offre con il proprio nome, "
            "anche gratuitamente.");
        QQuickItem* first = find_text(legend, provider);
        QQuickItem* last = find_text(legend, "ALTRI RUOLI — importatore, distributore o rappresentante autorizzato.");
        QVERIFY(first && last);
        QCOMPARE(colour(first), QColor("#E6EFFF"));
        QCOMPARE(colour(last), QColor("#C4D3EA"));
        // The first legend text starts 12 px in from the legend's top-left corner and is 24 px
        // narrower than the legend.
        QCOMPARE(scene_rect(first).topLeft(), scene_rect(legend).topLeft() + QPointF(12, 12));
        QCOMPARE(first->width(), legend->width() - 24);
        // The height the texts leave is shared among them: the last one ends at the padding.
        QCOMPARE(scene_rect(last).bottom(), scene_rect(legend).bottom() - 12);
    }

    // The subtitle, the red message line and the legend keep their heights wherever their
    // texts fit; a narrow page that wraps a text to more lines makes its block taller.
    void narrow_and_wide_pages_keep_the_heights_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("900") << 900;
        QTest::newRow("1920") << 1920;
    }
    void narrow_and_wide_pages_keep_the_heights()
    {
        QFETCH(int, width);
        // 1000 px tall, so only the width decides how the texts wrap.
        win()->resize(width, 1000);
        const std::string message = "RISPOSTE INCONGRUENTI: hai indicato che il sistema non è un sistema di "
                                    "intelligenza artificiale, ma poi hai descritto funzioni che lo sono. Correggi "
                                    "la risposta indicata e completa nuovamente il percorso.";
        open_page({"", false, message});
        QQuickItem* line = block("intro_message_slot");
        QCOMPARE(line->property("text").toString(), QString::fromStdString(message));
        QCOMPARE(colour(line), QColor("#FF7884"));
        // The message line's width follows the window's: 1920 gives 1920 - 210 - 56 = 1654 px, and
        // 900 gives 634 px.
        QCOMPARE(line->width(), width - 210 - 56.0);
        // The text may not run past the line's width, so a long message must wrap.
        QVERIFY(line->property("contentWidth").toDouble() <= line->width());
        // The line is 24 px tall unless its wrapped text needs more, rounded up to a whole pixel.
        QCOMPARE(line->height(), std::max(24.0, std::ceil(line->property("contentHeight").toDouble())));
        // At 1920 px the long message fits in one line and every block keeps its fixed height. At
        // 900 px the message is taller, and the other blocks may only grow.
        if (width == 1920) {
            QCOMPARE(line->height(), 24.0);
            QCOMPARE(block("role_legend_slot")->height(), 100.0);
            QCOMPARE(block("start_box_slot")->height(), 285.0);
            QCOMPARE(block("subtitle_slot")->height(), 20.0);
        } else {
            QVERIFY(line->height() > 24);
            QVERIFY(block("role_legend_slot")->height() >= 100);
            QVERIFY(block("start_box_slot")->height() >= 285);
            QVERIFY(block("subtitle_slot")->height() >= 20);
        }
        // Each block starts 12 px under the one before, however tall that has grown.
        QCOMPARE(scene_rect(block("role_legend_slot")).top(), scene_rect(line).bottom() + 12);
        QCOMPARE(scene_rect(block("start_box_slot")).top(), scene_rect(block("role_legend_slot")).bottom() + 12);
    }

    // A column wider than the content area keeps its width and the page scrolls sideways;
    // a taller window gives the content its whole height.
    void page_scrolls_sideways_when_the_column_needs_it()
    {
        // A section text of 400 characters is far wider than the content area and so forces the
        // column to widen.
        const std::string section(400, 'S');
        window->set_question_section(section);
        open_page({"", true, "", 3});
        const double cw = window->content_width();
        QVERIFY(scroll_width() > cw);
        QCOMPARE(flickable()->property("contentWidth").toDouble(), scroll_width());
        // Every present block takes the wider column, less 28 px on each side.
        for (const QString& name : present_blocks()) QCOMPARE(block(name)->width(), scroll_width() - 56);
        // The article and the counter keep a gap between them.
        QQuickItem* counter = find_named(block("question_step_slot"), "question_counter");
        QCOMPARE(scene_rect(counter).left(),
                 scene_rect(find_named(block("question_step_slot"), "question_section")).right() + 16);

        window->set_question_section("A. Applicabilità");
        settle();
        // A short section takes the column back to the content width.
        QCOMPARE(scroll_width(), cw);
        win()->resize(1120, 1400);
        settle();
        // In a window taller than the content, the content area fills the whole view rather than
        // stopping where the blocks end.
        QCOMPARE(flickable()->property("contentHeight").toDouble(), flickable()->height());
    }

    // The report panel: coverage, report, the evidence folder line and the fixed card.
    void report_panel_shows_the_report_data()
    {
        QTest::addColumn<int>("coverage");
        QTest::addColumn<std::string>("folder");
        QTest::newRow("0, no folder") << 0 << std::string();
        QTest::newRow("57, a folder") << 57 << std::string("/home/utente/Documents/Velmora EU/Fascicoli/VEU-1");
        // A folder path of over 300 characters tests that the path line stays within its width.
        QTest::newRow("100, a long folder") << 100 << "/home/utente/Documents/" + std::string(300, 'x');
    }
    void report_panel_shows_the_report()
    {
        QFETCH(int, coverage);
        QFETCH(std::string, folder);
        std::string report = "VELMORA EU — REPORT\n\n1. Dati del controllo\n";
        // 200 lines make the report far taller than the fixed panel, so it must scroll inside its
        // own area.
        for (int i = 0; i < 200; ++i) report += "Riga " + std::to_string(i) + " del report.\n";
        window->set_evidence_coverage(coverage);
        window->set_evidence_folder(folder);
        open_page({report});
        QQuickItem* panel = block("report_panel_slot");
        QCOMPARE(find_named(panel, "coverage_line")->property("text").toString(),
                 QStringLiteral("Controlli richiesti già presenti: %1%").arg(coverage));
        QQuickItem* area = find_named(panel, "report_area");
        QCOMPARE(area->property("text").toString(), QString::fromStdString(report));
        QVERIFY(area->property("readOnly").toBool());
        QCOMPARE(panel->height(), 760.0);
        QCOMPARE(colour(panel), QColor("#0B2D66"));

        QQuickItem* open = button("Apri fascicolo");
        QQuickItem* path = find_named(panel, "evidence_path_slot")->property("item").value<QQuickItem*>();
        // "Apri fascicolo" is enabled, and takes its enabled fill, only when there is a folder.
        QCOMPARE(open->isEnabled(), !folder.empty());
        QCOMPARE(colour(find_named(open, "body")), folder.empty() ? QColor("#35415A") : QColor("#1769C2"));
        // The path line exists only when there is a folder.
        QCOMPARE(path != nullptr, !folder.empty());
        const QRectF evidence_row = scene_rect(button("Crea fascicolo delle prove"));
        const QRectF final_row = scene_rect(button("Correggi risposte"));
        QCOMPARE(final_row.bottom(), scene_rect(panel).bottom() - 20);
        // With a path, the order is evidence row, path and final row, each 12 px apart. Without
        // one, the final row follows the evidence row directly.
        if (path) {
            QCOMPARE(path->property("text").toString(), QString::fromStdString(folder));
            QCOMPARE(colour(path), QColor("#6EA8FF"));
            QCOMPARE(scene_rect(path).top(), evidence_row.bottom() + 12);
            QCOMPARE(final_row.top(), scene_rect(path).bottom() + 12);
            QVERIFY(path->property("contentWidth").toDouble() <= path->width());
        } else {
            QCOMPARE(final_row.top(), evidence_row.bottom() + 12);
        }
        // The widths of the action buttons.
        QCOMPARE(evidence_row.width(), 210.0);
        QCOMPARE(scene_rect(open).width(), 150.0);
        QCOMPARE(final_row.width(), 170.0);
        QCOMPARE(scene_rect(button("Nuovo controllo")).width(), 160.0);
        // "Nuovo controllo" stands 8 px right of "Correggi risposte".
        QCOMPARE(scene_rect(button("Nuovo controllo")).left(), final_row.right() + 8);
        QCOMPARE(colour(find_named(button("Crea fascicolo delle prove"), "label")), QColor("#03143A"));
    }

    // The path line comes and goes with the folder; the text area gives up the room.
    void evidence_folder_line_takes_room_from_the_report()
    {
        window->set_evidence_folder("");
        open_page({"1. Report"});
        QQuickItem* view = find_named(block("report_panel_slot"), "report_view");
        const double tall = view->height();
        window->set_evidence_folder("/tmp/Fascicoli/VEU-2");
        settle();
        // The path line and its 12 px gap come out of the report view, so the view shrinks by more
        // than 12 px.
        QVERIFY(view->height() < tall - 12);
        QVERIFY(button("Apri fascicolo")->isEnabled());
        window->set_evidence_folder("");
        settle();
        // Removing the folder gives back exactly the height that was taken.
        QCOMPARE(view->height(), tall);
        QVERIFY(!button("Apri fascicolo")->isEnabled());
    }

    // Typing in the report changes nothing.
    void report_cannot_be_edited()
    {
        open_page({"1. Report"});
        QQuickItem* area = find_named(block("report_panel_slot"), "report_area");
        click(win(), area);
        // Typing three letters and then a backspace would change an editable text in either
        // direction.
        for (char c : {'a', 'b', 'c'}) QTest::keyClick(win(), c);
        QTest::keyClick(win(), Qt::Key_Backspace);
        settle();
        // Both the area and the window's property keep the original text.
        QCOMPARE(area->property("text").toString(), QStringLiteral("1. Report"));
        QCOMPARE(window->report_text(), std::string("1. Report"));
    }

    // Data texts are shown as they are, never as markup.
    void texts_are_shown_literally()
    {
        // Markup in every data text: a bold tag and an image. Shown literally, neither may be
        // interpreted.
        const std::string markup = "<b>x</b><img src=\"http://example.invalid/i.png\">";
        window->set_question_text(markup);
        window->set_question_help(markup);
        window->set_question_section(markup);
        open_page({"", true, markup, 5});
        QCOMPARE(block("intro_message_slot")->property("text").toString(), QString::fromStdString(markup));
        int plain = 0;
        visit_items(page(), [&](QQuickItem* item) {
            if (item->inherits("QQuickText") && item->property("text").toString().contains("<b>")) {
                QCOMPARE(item->property("textFormat").toInt(), 0);  // Text.PlainText
                ++plain;
            }
        });
        // The count fixes how many texts show the markup on the question step, so a new text
        // showing data must also use plain text to keep this test passing.
        QCOMPARE(plain, 4);

        window->set_evidence_folder(markup);
        // The report now holds the markup, and the evidence folder line shows it too.
        apply(*window, {markup});
        settle();
        visit_items(page(), [&](QQuickItem* item) {
            const QString text = item->property("text").toString();
            if (text.contains("<b>")) {
                // The report area is a text edit, so both kinds of text item are accepted here,
                // but each must still use plain text.
                QVERIFY(item->inherits("QQuickText") || item->inherits("QQuickTextEdit"));
                QCOMPARE(item->property("textFormat").toInt(), 0);
            }
        });
    }

    // Scripts of a user's actions with the real handlers. After every step each selector
    // shows the value its property holds, that is the one the start and the finish take
    // (the first entry while there is none); the red message is the last refusal still to
    // be dealt with.
    void selectors_and_message_show_what_will_happen_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("use_shown");
        QTest::addColumn<QString>("role_shown");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("message");
        const QString use = "use:Istruzione o formazione", role = "role:Utilizzatore",
                      start = "press:Inizia le 40 domande", reset = "press:Cancella risposte e ricomincia";
        const QString no_use = "Scegli dal menu che cosa fa principalmente il sistema.";
        const QString contradiction =
            "RISPOSTE INCONGRUENTI: alla domanda 2 hai risposto NO, ma almeno una risposta successiva descrive "
            "un sistema di intelligenza artificiale. Correggi la risposta indicata e completa nuovamente il percorso.";
        QTest::newRow("back to the page mid-check")
            << QStringList{use, role, start, "press:SÌ — continua", "page:0", "page:1"}
            << "Istruzione o formazione" << "Utilizzatore" << true << "";
        // Leaving the page before the start keeps the choices, so the start that follows the
        // return succeeds without new choices.
        QTest::newRow("back to the page before the start, which needs no new choice")
            << QStringList{use, role, "page:4", "page:1", start} << "Istruzione o formazione" << "Utilizzatore"
            << true << "";
        QTest::newRow("reset during the questions") << QStringList{use, role, start, reset} << "Scegli dal menu"
                                                    << "Scegli" << false << "";
        // The reset clears both choices, so a start right after it is refused for the missing use.
        QTest::newRow("start after a reset is refused")
            << QStringList{use, role, start, reset, start} << "Scegli dal menu" << "Scegli" << false << no_use;
        QTest::newRow("the first use entry again")
            << QStringList{use, role, "use:Scegli dal menu", start} << "Scegli dal menu" << "Utilizzatore" << false
            << no_use;
        QTest::newRow("the first role entry again")
            << QStringList{use, role, "role:Scegli", start} << "Istruzione o formazione" << "Scegli" << false
            << "Compila il campo obbligatorio: ruolo.";
        // Going back does not clear the contradiction message. An answer or a reset does, as the
        // next two rows show.
        QTest::newRow("refused finish, message kept while going back")
            << QStringList{use, role, start, "contradiction", "press:Indietro"} << "Istruzione o formazione"
            << "Utilizzatore" << true << contradiction;
        QTest::newRow("refused finish, then the correction")
            << QStringList{use, role, start, "contradiction", "press:SÌ — continua"} << "Istruzione o formazione"
            << "Utilizzatore" << true << "";
        QTest::newRow("refused finish, then a reset")
            << QStringList{use, role, start, "contradiction", reset} << "Scegli dal menu" << "Scegli" << false << "";
    }
    void selectors_and_message_show_what_will_happen()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, use_shown);
        QFETCH(QString, role_shown);
        QFETCH(bool, started);
        QFETCH(QString, message);
        velmora::testing::TempDir temp;
        const auto session = session_with_handlers(temp);
        open_page();

        // Reads what a selector shows, which can differ from the window's property while the two
        // are out of step.
        const auto shown = [this](const char* selector) {
            return block(selector)->property("currentText").toString();
        };
        for (const QString& step : script) {
            const QString argument = step.section(':', 1);
            if (step.startsWith("use:")) {
                choose("use_selector_slot", argument);
            } else if (step.startsWith("role:")) {
                choose("role_selector_slot", argument);
            } else if (step.startsWith("press:")) {
                press(argument);
            } else if (step.startsWith("page:")) {
                // The page number is written directly, as the side column would do.
                window->set_current_page(argument.toInt());
                settle();
            } else if (step == "contradiction") {
                // All 40 answered, question 2 NO against a later YES, then the finish.
                answer(*session, velmora::testing::answers_with({"eu_market", "chatbot"}));
                // Index 39 is the last question, so the finish button is offered.
                session->current_question = 39;
                velmora::show_current_question(*window, *session);
                settle();
                press("Termina, calcola e salva il report");
                // The finish must be refused, which shows up as the message block.
                QVERIFY(block("intro_message_slot"));
            } else {
                QFAIL(qPrintable("passo sconosciuto: " + step));
            }
            // The selector checks are skipped while another page is current, because there are no
            // selectors to read then.
            if (!page()) continue;
            const QString use_value = QString::fromStdString(window->intended_use());
            const QString role_value = QString::fromStdString(window->selected_role());
            // Mapping from property to shown text: an empty use shows the first entry, and "Da
            // definire" shows "Scegli". The failing step is named in the message.
            QVERIFY2(shown("use_selector_slot") == (use_value.isEmpty() ? "Scegli dal menu" : use_value), qPrintable(step));
            QVERIFY2(shown("role_selector_slot") == (role_value == "Da definire" ? "Scegli" : role_value), qPrintable(step));
        }
        QCOMPARE(shown("use_selector_slot"), use_shown);
        QCOMPARE(shown("role_selector_slot"), role_shown);
        QCOMPARE(window->check_started(), started);
        QCOMPARE(QString::fromStdString(window->intro_message()), message);
        // The message block must exist exactly when the message is not empty.
        QCOMPARE(block("intro_message_slot") != nullptr, !message.isEmpty());
        if (!message.isEmpty()) QCOMPARE(block("intro_message_slot")->property("text").toString(), message);
    }

    // The whole road with the real handlers: refused starts, the 40 questions with a step
    // back, the finish, an export, the evidence folder, correcting and starting again.
    void a_whole_check_with_the_real_handlers()
    {
        velmora::testing::TempDir temp;
        velmora::testing::ScopedEnv env;
        // The user's folder and PATH both point into the temporary folder. PATH holds only
        // temp/bin, where write_opener puts an xdg-open that uses temp/opened.
        env.set("USERPROFILE", (temp / "home").string());
        env.set("PATH", (temp / "bin").string());
        velmora::testing::write_opener(temp / "bin" / "xdg-open", temp / "opened");
        const auto session = session_with_handlers(temp);
        open_page();

        // The first refusal is for the use. Once the use is chosen, the second refusal is for the
        // role.
        press("Inizia le 40 domande");
        QCOMPARE(block("intro_message_slot")->property("text").toString(),
                 QStringLiteral("Scegli dal menu che cosa fa principalmente il sistema."));
        QVERIFY(block("start_box_slot"));
        choose("use_selector_slot", "Chatbot o assistente virtuale");
        press("Inizia le 40 domande");
        QCOMPARE(block("intro_message_slot")->property("text").toString(),
                 QStringLiteral("Compila il campo obbligatorio: ruolo."));
        choose("role_selector_slot", "Fornitore");
        press("Inizia le 40 domande");
        QCOMPARE(present_blocks(), QStringList({"subtitle_slot", "use_label_slot", "use_selector_slot", "role_label_slot",
                                                "role_selector_slot", "question_step_slot", "bottom_row_slot"}));

        // An applicable, minimal-risk system with one control in place.
        const auto yes_for = [](int number) {
            // Question numbers start at 1 and the catalogue at 0, so question n is entry n - 1.
            // YES goes to exactly three keys, and every other question gets NO.
            const std::string_view key = velmora::question_catalogue[std::size_t(number - 1)].key;
            return key == "eu_market" || key == "is_ai" || key == "control_literacy";
        };
        const auto answer_current = [&] {
            press(yes_for(window->question_number()) ? "SÌ — continua" : "NO — continua");
        };
        answer_current();
        QCOMPARE(window->question_number(), 2);
        // Going back from question 2 to question 1 must show the answer already given on question
        // 1.
        press("Indietro");
        QCOMPARE(find_named(block("question_step_slot"), "question_counter")->property("text").toString(),
                 QStringLiteral("Domanda 1 di 40"));
        QVERIFY(find_named(block("question_step_slot"), "answer_line")->property("text").toString().startsWith(
            "Risposta registrata: "));
        while (window->question_number() < 40) answer_current();
        QCOMPARE(block("end_notice_slot")->property("text").toString(),
                 QStringLiteral("Ultima domanda: scegli SÌ oppure NO per poter terminare il controllo."));
        // On question 40 without an answer, the finish button stays disabled.
        QVERIFY(!button("Termina, calcola e salva il report")->isEnabled());
        answer_current();
        // Answering question 40 keeps the check on question 40 rather than moving past it.
        QCOMPARE(window->question_number(), 40);
        QVERIFY(block("end_notice_slot")->property("text").toString().startsWith("Hai completato le 40 domande."));

        press("Termina, calcola e salva il report");
        // The status line confirms the save, and the column is replaced by the report panel alone.
        QCOMPARE(window->status_text(), std::string("Controllo e report completo salvati sul computer."));
        QCOMPARE(present_blocks(), QStringList{"report_panel_slot"});
        QQuickItem* panel = block("report_panel_slot");
        QVERIFY(!window->report_text().empty());
        QCOMPARE(find_named(panel, "report_area")->property("text").toString(),
                 QString::fromStdString(window->report_text()));
        QCOMPARE(find_named(panel, "coverage_line")->property("text").toString(),
                 QStringLiteral("Controlli richiesti già presenti: %1%").arg(window->evidence_coverage()));

        press("Testo (.txt)");
        const std::string notice = window->saved_notice_text();
        QVERIFY(notice.rfind("File: ", 0) == 0);
        // The notice starts with "File: " (6 characters), so the rest is the saved path, whose
        // content must equal the report text.
        QCOMPARE(velmora::testing::read_file(notice.substr(6)), window->report_text());

        press("Crea fascicolo delle prove");
        // After the folder is created, its path shows in the panel and "Apri fascicolo" becomes
        // enabled.
        QVERIFY(!window->evidence_folder().empty());
        QCOMPARE(find_named(panel, "evidence_path_slot")->property("item").value<QQuickItem*>()->property("text"),
                 QVariant(QString::fromStdString(window->evidence_folder())));
        QVERIFY(button("Apri fascicolo")->isEnabled());

        // Correcting keeps the answers: the question step is back on question 40.
        press("Correggi risposte");
        QCOMPARE(present_blocks(), QStringList({"subtitle_slot", "use_label_slot", "use_selector_slot", "role_label_slot",
                                                "role_selector_slot", "question_step_slot", "end_notice_slot",
                                                "bottom_row_slot"}));
        QCOMPARE(find_named(block("question_step_slot"), "question_counter")->property("text").toString(),
                 QStringLiteral("Domanda 40 di 40"));
        QVERIFY(button("Termina, calcola e salva il report")->isEnabled());
        press("Termina, calcola e salva il report");
        QCOMPARE(present_blocks(), QStringList{"report_panel_slot"});
        // Each finish counts as an assessment, so two finishes give 2.
        QCOMPARE(window->assessment_count(), 2);

        // A new check clears the use, takes the selector back to index 0 and starts from question
        // 1 in the intro layout.
        press("Nuovo controllo");
        QCOMPARE(present_blocks(), QStringList({"subtitle_slot", "use_label_slot", "use_selector_slot", "role_label_slot",
                                                "role_selector_slot", "role_legend_slot", "start_box_slot",
                                                "bottom_row_slot"}));
        QCOMPARE(window->intended_use(), std::string());
        QCOMPARE(block("use_selector_slot")->property("currentIndex").toInt(), 0);
        QCOMPARE(window->question_number(), 1);
    }

    // A check whose save failed: the panel says so and why, an export keeps the warning in the
    // status line, and the note turns to the saved one as soon as a save succeeds.
    void a_check_whose_save_failed_is_not_called_saved()
    {
        velmora::testing::TempDir temp;
        velmora::testing::ScopedEnv env;
        env.set("USERPROFILE", (temp / "home").string());
        env.set("PATH", (temp / "bin").string());
        // A file where the data folder should be.
        velmora::testing::write_file(temp / "data", "x");
        const auto session = session_with_handlers(temp);
        saved_check(*window, *session);
        window->set_current_page(1);
        settle();

        const QString saved_note =
            QString::fromUtf8(velmora::saved_report_note.data(), qsizetype(velmora::saved_report_note.size()));
        const std::string status = window->status_text();
        // The message names the failure after the "ERRORE: " prefix. Those 8 characters are cut
        // off below, so why holds only the cause.
        QVERIFY2(status.rfind("ERRORE: impossibile creare ", 0) == 0, status.c_str());
        const std::string why = status.substr(8);
        QQuickItem* note = find_named(block("report_panel_slot"), "report_note");
        QVERIFY(note);
        QVERIFY(note->isVisible());
        QCOMPARE(note->property("text").toString(), QString::fromStdString(window->report_note()));
        // The note must state that the check is not saved and give the same cause. The saved note
        // may not appear anywhere on the page.
        QVERIFY(note->property("text").toString().startsWith(QString::fromStdString("Il controllo non è salvato: " + why + ".")));
        QVERIFY(!find_text(page(), saved_note));

        press("Testo (.txt)");
        // The report file itself is saved, but the status line keeps the warning that the register
        // is not.
        QCOMPARE(window->status_text(),
                 "Report salvato sul computer. ATTENZIONE: il registro non è salvato: " + why + ".");

        // The cause gone, the next save of a change writes the check.
        std::filesystem::remove(temp / "data");
        // With the file gone, toggling the automatic check changes the session, and the save that
        // follows must succeed.
        velmora::toggle_automatic_check(window.get(), *session);
        settle();
        QCOMPARE(window->status_text().find("ATTENZIONE"), std::string::npos);
        // The note turns to the saved text. The note object is the same one read before, so it was
        // updated in place.
        QCOMPARE(note->property("text").toString(), saved_note);
    }

    // A double click on "Termina" with contradicting answers: the first click shows the
    // contradiction and "Cancella risposte e ricomincia" comes under the still pointer. A
    // second press there is ignored until the double-click interval has passed or the pointer
    // has moved farther than a double click may; keys press it at once.
    void double_click_on_finish_keeps_the_check_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("reset");
        // The second click comes 150 ms after the first, well within the 2000 ms interval that
        // long_double_click sets, so it is ignored.
        QTest::newRow("second click 150 ms later") << "click" << false;
        // A move of exactly the double-click distance along each axis is still treated as the same
        // place.
        QTest::newRow("second click after a tremor") << "tremor" << false;
        QTest::newRow("second click once the interval has passed") << "after interval" << true;
        // A move 6 px past the double-click distance makes the second click a new click, which
        // resets the check.
        QTest::newRow("second click after a move") << "move" << true;
        QTest::newRow("space on the button at once") << "space" << true;
        QTest::newRow("assistive technology presses it at once") << "accessible" << true;
    }
    void double_click_on_finish_keeps_the_check()
    {
        QFETCH(QString, second);
        QFETCH(bool, reset);
        // The 2000 ms interval lasts until the end of this test.
        const auto restore = long_double_click();
        velmora::testing::TempDir temp;
        const auto session = session_with_handlers(temp);
        open_page({"", true});
        window->set_intended_use("Istruzione o formazione");
        window->set_selected_role("Utilizzatore");
        // All 40 answered, question 2 NO against a later YES.
        answer(*session, velmora::testing::answers_with({"eu_market", "chatbot"}));
        session->current_question = 39;
        velmora::show_current_question(*window, *session);
        settle();

        QQuickItem* finish = button("Termina, calcola e salva il report");
        QVERIFY(finish && finish->isEnabled());
        bring_into_view(finish);
        const QPoint at = centre_of(finish);
        QTest::mouseMove(win(), at);
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        QVERIFY(block("intro_message_slot"));
        // The refused finish moves away from question 40, to the question to correct, and brings
        // the reset button under the pointer.
        QVERIFY(window->question_number() != 40);
        QQuickItem* reset_button = button("Cancella risposte e ricomincia");
        QVERIFY(scene_rect(reset_button).contains(at));
        QQuickItem* guard = find_named(reset_button, "reset_guard");
        // The reset button's guard is holding right after the click that brought the button there.
        QVERIFY(guard && guard->property("holding").toBool());

        QPoint second_at = at;
        if (second == "click") {
            QTest::qWait(150);
        } else if (second == "tremor") {
            const int near = QGuiApplication::styleHints()->mouseDoubleClickDistance();
            second_at += QPoint(near, -near);
            QTest::mouseMove(win(), second_at);
        } else if (second == "after interval") {
            // Waits until the guard lets go by itself, allowing up to 10 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!guard->property("holding").toBool(), 10000);
        } else if (second == "move") {
            second_at += QPoint(QGuiApplication::styleHints()->mouseDoubleClickDistance() + 6, 0);
            QTest::mouseMove(win(), second_at);
        }
        // Every variant must still press inside the reset button, so only the timing or the
        // distance decides.
        QVERIFY(scene_rect(reset_button).contains(second_at));
        if (second == "space") {
            reset_button->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(win(), Qt::Key_Space);
        } else if (second == "accessible") {
            // The press an assistive technology triggers, invoked directly on the button.
            QMetaObject::invokeMethod(reset_button, "accessiblePressAction");
        } else {
            QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, second_at);
        }
        settle();

        // When the reset acts, the check is no longer started, all 40 answers and the chosen use
        // are cleared, and the message goes. When the press is ignored, all of them stay.
        QCOMPARE(!window->check_started(), reset);
        QCOMPARE(session->current_answers.size(), reset ? std::size_t(0) : std::size_t(40));
        QCOMPARE(window->intended_use(), std::string(reset ? "" : "Istruzione o formazione"));
        QCOMPARE(block("intro_message_slot") != nullptr, !reset);
    }

    // Other buttons that a click brings under the still pointer: a double click on the first
    // one never acts on them.
    void double_click_never_acts_on_the_button_that_came_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("clicked");
        // 0.05 clicks near the clicked button's left end rather than its centre.
        QTest::addColumn<double>("across");  // where in the clicked button, from its left
        // How far the view is scrolled past the clicked button before the click, so that a
        // different button comes under the pointer.
        QTest::addColumn<double>("scroll");
        QTest::addColumn<QString>("came");
        QTest::newRow("Inizia, then the reset") << QSize(1366, 768) << "chosen" << "Inizia le 40 domande" << 0.05
                                                << 0.0 << "Cancella risposte e ricomincia";
        QTest::newRow("Correggi risposte, then Termina") << QSize(1366, 768) << "saved" << "Correggi risposte" << 0.5
                                                         << 250.0 << "Termina, calcola e salva il report";
        QTest::newRow("Correggi risposte, then SÌ") << QSize(900, 650) << "saved" << "Correggi risposte" << 0.5
                                                    << 250.0 << "SÌ — continua";
    }
    // The first click is taken, and a second click 150 ms later at the same point falls on the
    // button that the first click brought there and must be ignored.
    void double_click_never_acts_on_the_button_that_came()
    {
        QFETCH(QSize, size);
        QFETCH(QString, state);
        QFETCH(QString, clicked);
        QFETCH(double, across);
        QFETCH(double, scroll);
        QFETCH(QString, came);
        const auto restore = long_double_click();
        win()->resize(size);

        velmora::testing::TempDir temp;
        const auto session = session_with_handlers(temp);
        open_page();
        window->set_intended_use("Istruzione o formazione");
        window->set_selected_role("Utilizzatore");
        // For the "saved" rows, all 40 answers are given, the last question is shown and the check
        // is finished, so that "Correggi risposte" is offered.
        if (state != "chosen") {
            // An applicable, minimal-risk system; the last answer is NO.
            window->set_check_started(true);
            answer(*session, velmora::testing::answers_with({"eu_market", "is_ai"}));
            session->current_question = 39;
            velmora::show_current_question(*window, *session);
        }
        settle();
        if (state == "saved") press("Termina, calcola e salva il report");
        // Answers and assessment count are kept before the clicks, to show afterwards that neither
        // changed.
        const auto answers = session->current_answers;
        const int assessments = window->assessment_count();

        QQuickItem* first = button(clicked);
        QVERIFY(first);
        bring_into_view(first);
        QQuickItem* f = flickable();
        const double limit = std::max(0.0, f->property("contentHeight").toDouble() - f->height());
        // The extra scroll is clamped to the largest position, so the view never goes past the
        // page's end.
        f->setProperty("contentY", std::min(f->property("contentY").toDouble() + scroll, limit));
        settle();
        // The point across the button at the row's fraction, halfway down, in scene coordinates.
        const QPoint at = first->mapToScene(QPointF(first->width() * across, first->height() / 2)).toPoint();
        QVERIFY(scene_rect(first).contains(at));
        QTest::mouseMove(win(), at);
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        QQuickItem* second = button(came);
        QVERIFY2(second && scene_rect(second).contains(at), qPrintable(came));
        // 150 ms is well within the 2000 ms interval, so the second click would complete a double
        // click.
        QTest::qWait(150);
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at);
        settle();

        // Only the first click has acted.
        if (clicked.startsWith("Inizia")) {
            QVERIFY(window->check_started());
            QCOMPARE(window->intended_use(), std::string("Istruzione o formazione"));
        } else {
            QVERIFY(window->report_text().empty());
            QCOMPARE(window->assessment_count(), assessments);
            QVERIFY(session->current_answers == answers);
        }
    }

    // A wheel turn or a key that brings "SÌ" under the resting pointer is no first click of a
    // double click: a click 200 ms later answers the question, even when another click came
    // just before the turn.
    void click_after_a_scroll_is_taken_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("wheel") << "wheel";
        QTest::newRow("Page Down") << "Page Down";
    }
    void click_after_a_scroll_is_taken()
    {
        QFETCH(QString, by);
        const auto restore = long_double_click();
        win()->resize(900, 650);
        // 900 by 650 on question 5 with no answer, so SÌ is a little below the view and
        // "answer(true)" is the one call expected.
        open_page({"", true, "", 5, false});
        QQuickItem* f = flickable();
        QQuickItem* yes = button("SÌ — continua");
        QVERIFY(yes);
        // Down to the page's end, which is little below: a few quick notches of the wheel.
        ulong stamp = 1000;
        const auto scroll = [&](QPoint at) {
            if (by == "wheel") {
                for (int notch = 0; notch < 3; ++notch) {
                    // A downward notch of 120, the size of one standard wheel step.
                    QWheelEvent turn(at, win()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                                     Qt::NoModifier, Qt::NoScrollPhase, false);
                    // The view takes a notch only when its time follows the last one's.
                    turn.setTimestamp(stamp += 50);
                    // Sent straight to the window rather than through QTest, so the timestamp set
                    // above is kept.
                    QCoreApplication::sendEvent(win(), &turn);
                }
            } else {
                QTest::keyClick(win(), Qt::Key_PageDown);
            }
        };
        // Where the view rests once it has not moved for 150 ms (a wheel turn glides).
        const auto rest = [&] {
            double y = f->property("contentY").toDouble();
            QElapsedTimer still;
            still.start();
            // At most 300 waits of 10 ms, so a view that never rests cannot hang the test.
            for (int i = 0; i < 300 && still.elapsed() < 150; ++i) {
                QTest::qWait(10);
                if (f->property("contentY").toDouble() != y) {
                    y = f->property("contentY").toDouble();
                    still.restart();
                }
            }
            return y;
        };

        // How far the view goes, measured and undone.
        scroll(centre_of(f));
        const double moved = rest();
        // The scroll reaches the page's end, so the same scroll later lands at the same place.
        QCOMPARE(moved, f->property("contentHeight").toDouble() - f->height());
        QVERIFY(moved > 0);
        f->setProperty("contentY", 0.0);
        settle();
        const QRectF place = scene_rect(yes);
        // SÌ's centre moved up by the measured distance: where SÌ will be once the view has
        // scrolled.
        const QPoint at(int(place.center().x()), int(place.center().y() - moved));
        QVERIFY(!place.contains(at));

        // The pointer rests on the question's card, beside where it has just clicked (far
        // enough that the two clicks are no double click).
        const QPoint beside = at + QPoint(QGuiApplication::styleHints()->mouseDoubleClickDistance() + 6, 0);
        QTest::mouseMove(win(), beside);
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, beside);
        QTest::mouseMove(win(), at);
        settle();
        scroll(at);
        QCOMPARE(rest(), moved);
        // After the scroll, SÌ stands under the resting pointer.
        QVERIFY(scene_rect(yes).contains(at));
        // 200 ms is well within the long double-click interval. The click must still be taken,
        // because the scroll was not a click.
        QTest::qWait(200);
        QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        // Exactly one answer is recorded, and nothing else was invoked.
        QCOMPARE(calls, QStringList{"answer(true)"});
    }

    // The text menu of the report: a read-only text offers copying and selecting only.
    void report_text_menu_copies()
    {
        open_page({"Prima riga del report.\nSeconda riga."});
        QQuickItem* area = find_named(block("report_panel_slot"), "report_area");
        const auto open_menu = [&] {
            QTest::mouseClick(win(), Qt::RightButton, Qt::NoModifier, centre_of(area));
            settle();
        };
        const auto item_of = [&](const char* text) { return find_button(win()->contentItem(), text); };
        open_menu();
        // With nothing selected, only "Seleziona tutto" is enabled. Cut and paste stay disabled on
        // a read-only text.
        QVERIFY(item_of("Seleziona tutto"));
        QCOMPARE(item_of("Taglia")->isEnabled(), false);
        QCOMPARE(item_of("Copia")->isEnabled(), false);
        QCOMPARE(item_of("Incolla")->isEnabled(), false);
        QCOMPARE(item_of("Seleziona tutto")->isEnabled(), true);
        click(win(), item_of("Seleziona tutto"));
        settle();
        // Everything is selected: the selected text is as long as the whole text.
        QCOMPARE(area->property("selectedText").toString().size(), area->property("length").toInt());

        open_menu();
        // With a selection, copying is enabled the next time the menu opens.
        QVERIFY(item_of("Copia")->isEnabled());
        click(win(), item_of("Copia"));
        settle();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Prima riga del report.\nSeconda riga."));
        // Copying leaves the window's report text as it was.
        QCOMPARE(window->report_text(), std::string("Prima riga del report.\nSeconda riga."));
    }

    // On a field that can be written: the right click keeps the selection, and cutting and
    // pasting count as edits, so a field written back to a window property stays in step.
    void text_menu_cuts_and_pastes_in_a_field()
    {
        QQmlComponent component(qmlEngine(window->root()));
        // A small window built from inline QML uses the module's TextContextMenu on a writable
        // TextField. Each textEdited signal adds one to the edits counter.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velmora
            Window {
                width: 400; height: 120; visible: true
                property int edits: 0
                TextField {
                    id: field; objectName: "field"; x: 10; y: 10; width: 300
                    text: "alfa beta"
                    onTextEdited: parent.Window.window.edits += 1
                    TextContextMenu { target: field }
                }
            })", QUrl());
        std::unique_ptr<QObject> stage(component.create());
        QVERIFY2(stage, qPrintable(component.errorString()));
        auto* stage_window = qobject_cast<QQuickWindow*>(stage.get());
        QVERIFY(QTest::qWaitForWindowExposed(stage_window));
        QQuickItem* field = find_named(stage_window->contentItem(), "field");
        const auto menu_action = [&](const char* text, bool keyboard = false) {
            // Shift+F10 opens the menu from the keyboard. Otherwise a right click on the field's
            // centre opens it.
            if (keyboard) QTest::keyClick(stage_window, Qt::Key_F10, Qt::ShiftModifier);
            else QTest::mouseClick(stage_window, Qt::RightButton, Qt::NoModifier, centre_of(field));
            QCoreApplication::processEvents();
            QQuickItem* item = find_button(stage_window->contentItem(), text);
            QVERIFY2(item && item->isEnabled(), text);
            click(stage_window, item);
            QCoreApplication::processEvents();
        };

        // Selects characters 5 to 9 of "alfa beta", the word "beta".
        QMetaObject::invokeMethod(field, "select", Q_ARG(int, 5), Q_ARG(int, 9));
        menu_action("Taglia");
        QCOMPARE(field->property("text").toString(), QStringLiteral("alfa "));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));
        // The cut counts as one edit, just as typing would.
        QCOMPARE(stage->property("edits").toInt(), 1);

        // Paste is opened by keys. The caret is still at 5 after the cut, so "beta" goes back in
        // place and counts as a second edit.
        menu_action("Incolla", true);
        QCOMPARE(field->property("text").toString(), QStringLiteral("alfa beta"));
        QCOMPARE(stage->property("edits").toInt(), 2);

        QMetaObject::invokeMethod(field, "select", Q_ARG(int, 0), Q_ARG(int, 4));
        menu_action("Copia");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alfa"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("alfa beta"));
        // Copying does not count as an edit.
        QCOMPARE(stage->property("edits").toInt(), 2);
        // The caret is back in the field once the menu has gone.
        QTRY_VERIFY(field->hasActiveFocus());
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(GuidedCheckPageTest)
#include "guided_check_page_test.moc"
