// What a screen reader is told of the changes it would not see by itself: each notification
// that appears on the accessible tree, with its text, after an action by keys on the real
// window and its real handlers. A screen reader speaks a notification as it appears.
//
// What a step says goes also in the form that Windows' accessibility bridge speaks, where a
// text cuts off the one before it: one event for the step, its texts in the order of the
// screen. The test sends that form as the Windows platform does and reads it from the events.
//
// Qt Quick builds accessible elements only while accessibility is active, and the offscreen
// platform never switches it on: the test does, through the platform integration.

#include <QAccessible>
#include <QGuiApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <private/qguiapplication_p.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/refusal_window.h"
#include "app/wiring.h"
#include "compliance/guided/question_catalogue.h"
#include "compliance/operations/inbox/poll.h"
#include "compliance/register/register_file.h"
#include "compliance/register/session.h"
#include "compliance/window/view_refresh.h"
#include "spoken_event.h"
#include "window_states.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;

namespace {

// The names of the notifications that appeared since the last take(), in order, and apart
// the texts of the events that Windows' bridge speaks.
class Notifications {
public:
    static void install() { QAccessible::installUpdateHandler(&Notifications::handle); }
    static QStringList take() { return take(said()); }
    static QStringList take_windows() { return take(windows()); }
    static const QStringList& peek() { return said(); }

private:
    static void handle(QAccessibleEvent* event)
    {
        if (event->type() == QAccessible::ObjectShow) {
            QAccessibleInterface* iface = event->accessibleInterface();
            if (iface && iface->role() == QAccessible::Notification) said() << iface->text(QAccessible::Name);
        }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (event->type() == QAccessible::Announcement)
            windows() << static_cast<QAccessibleAnnouncementEvent*>(event)->message();
#else
        // What the 6.4 bridge turns into a UI Automation notification: a value that is a text.
        if (event->type() == QAccessible::ValueChanged) {
            const QVariant value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
            if (value.typeId() == QMetaType::QString) windows() << value.toString();
        }
#endif
    }
    static QStringList take(QStringList& list)
    {
        QStringList out = list;
        list.clear();
        return out;
    }
    static QStringList& said()
    {
        static QStringList list;
        return list;
    }
    static QStringList& windows()
    {
        static QStringList list;
        return list;
    }
};

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The numbered question and its explanation as the question step shows them.
QString question_line(std::size_t index)
{
    const velmora::Question& question = velmora::question_catalogue[index];
    return QStringLiteral("%1. ").arg(index + 1) + q(question.text) + " In parole semplici: " +
           q(velmora::question_help_text(question.key));
}

// The report's line that starts with this text.
QString report_line(const QtWindow& w, const QString& start)
{
    for (const QString& line : QString::fromStdString(w.report_text()).split(QLatin1Char('\n')))
        if (line.startsWith(start)) return line;
    return QString();
}

// Brings the session to the state the row starts from.
using Prepare = std::function<void(QtWindow&, velmora::Session&)>;

void at_question(QtWindow& w, velmora::Session& s, std::size_t index) { started_at(w, s, index, false); }

// Every question answered YES but the ones named, the check at the last question.
void answered_yes_but(QtWindow& w, velmora::Session& s, std::initializer_list<std::string_view> no_keys)
{
    started_at(w, s, velmora::question_count - 1, true);
    for (std::string_view key : no_keys) s.current_answers[std::string(key)] = false;
}

struct Row {
    const char* name;
    int page;
    Prepare prepare;
    // The control that takes the focus (a button by its text, or an item by its name), then the keys.
    QString control;
    QList<QKeyCombination> keys;
    // What the notifications say, from the window as the action left it.
    std::function<QStringList(const QtWindow&)> expected;
    // What Windows' bridge is handed: one text for each key, whole, its parts in the order of
    // the screen (the page, the saved-file panel, the status line), ending with the control
    // the step moved the focus to, whose own speech that text cuts. The notifications' own
    // when not given: one text for each key already.
    std::function<QStringList(const QtWindow&)> windows = nullptr;
};

const QKeyCombination space{Qt::Key_Space};

const std::vector<Row>& rows()
{
    static const QString no_use_message = "Scegli dal menu che cosa fa principalmente il sistema.";
    static const QString no_use_status = "Prima scegli l'uso previsto del sistema.";
    static const QString started = "Percorso avviato: rispondi in base alla realtà del progetto.";
    static const QString yes = "SÌ — continua";
    static const QString corrected =
        "Correzione registrata. Le altre risposte sono state conservate: puoi terminare e ricalcolare il report.";
    static const QString not_saved = "Il controllo non è stato salvato: correggi le risposte incongruenti.";
    static const QString saved = "Controllo e report completo salvati sul computer.";
    static const QString exported = "Report salvato sul computer.";
    static const QString switched_on =
        "Controllo automatico attivato: Velmora EU ora aspetta file dai progetti collegati.";
    static const QString switched_off = "Controllo automatico disattivato.";
    static const std::vector<Row> table = {
        {"yes: the next question", 1, [](QtWindow& w, velmora::Session& s) { at_question(w, s, 4); },
         QStringLiteral("SÌ — continua"), {space},
         [](const QtWindow&) { return QStringList{"Risposta 5 di 40 registrata.", question_line(5)}; },
         [](const QtWindow&) { return QStringList{question_line(5) + " Risposta 5 di 40 registrata."}; }},
        {"no: the next question", 1, [](QtWindow& w, velmora::Session& s) { at_question(w, s, 4); },
         QStringLiteral("NO — continua"), {space},
         [](const QtWindow&) { return QStringList{"Risposta 5 di 40 registrata.", question_line(5)}; },
         [](const QtWindow&) { return QStringList{question_line(5) + " Risposta 5 di 40 registrata."}; }},
        {"back: the question before", 1, [](QtWindow& w, velmora::Session& s) { at_question(w, s, 4); },
         QStringLiteral("Indietro"), {space}, [](const QtWindow&) { return QStringList{question_line(3)}; }},
        // "Indietro" is disabled there: the focus goes to the first answer, which ends the text.
        {"back to the first question: the question and where the focus went", 1,
         [](QtWindow& w, velmora::Session& s) { at_question(w, s, 1); }, QStringLiteral("Indietro"), {space},
         [](const QtWindow&) { return QStringList{question_line(0)}; },
         [](const QtWindow&) { return QStringList{question_line(0) + " " + yes}; }},
        {"start: the first question and the status", 1,
         [](QtWindow& w, velmora::Session&) { choose_use_and_role(w); }, QStringLiteral("Inizia le 40 domande"),
         {space}, [](const QtWindow&) { return QStringList{question_line(0), started}; },
         [](const QtWindow&) { return QStringList{question_line(0) + " " + started + " " + yes}; }},
        {"start without a use: the message", 1, [](QtWindow&, velmora::Session&) {},
         QStringLiteral("Inizia le 40 domande"), {space},
         [](const QtWindow&) { return QStringList{no_use_message, no_use_status}; },
         [](const QtWindow&) { return QStringList{no_use_message + " " + no_use_status}; }},
        {"start without a use twice: the message again", 1, [](QtWindow&, velmora::Session&) {},
         QStringLiteral("Inizia le 40 domande"), {space, space},
         [](const QtWindow&) {
             // The status strip appears after the message the first time, and speaks first after.
             return QStringList{no_use_message, no_use_status, no_use_status, no_use_message};
         },
         [](const QtWindow&) {
             const QString both = no_use_message + " " + no_use_status;
             return QStringList{both, both};
         }},
        {"refused finish: the contradiction and the question it moved to", 1,
         [](QtWindow& w, velmora::Session& s) { answered_yes_but(w, s, {"is_ai"}); },
         QStringLiteral("Termina, calcola e salva il report"), {space},
         [](const QtWindow& w) { return QStringList{not_saved, q(w.intro_message()) + " " + question_line(1)}; },
         [](const QtWindow& w) {
             return QStringList{q(w.intro_message()) + " " + question_line(1) + " " + not_saved + " " + yes};
         }},
        {"fix: the correction and the last question", 1,
         [](QtWindow& w, velmora::Session& s) {
             answered_yes_but(w, s, {"is_ai"});
             velmora::compute_and_save(&w, s);
         },
         QStringLiteral("NO — continua"), {space},
         [](const QtWindow&) { return QStringList{corrected, question_line(39)}; },
         [](const QtWindow&) { return QStringList{question_line(39) + " " + corrected}; }},
        {"finish: the result", 1, [](QtWindow& w, velmora::Session& s) { answered_yes_but(w, s, {}); },
         QStringLiteral("Termina, calcola e salva il report"), {space},
         [](const QtWindow& w) { return QStringList{saved, report_line(w, "RISULTATO: ")}; },
         [](const QtWindow& w) { return QStringList{report_line(w, "RISULTATO: ") + ". " + saved + " Report"}; }},
        {"export: the outcome and the saved-file panel", 1, saved_check, QStringLiteral("Testo (.txt)"), {space},
         [](const QtWindow& w) { return QStringList{exported, "REPORT SALVATO. " + q(w.saved_notice_text())}; },
         [](const QtWindow& w) {
             return QStringList{"REPORT SALVATO. " + q(w.saved_notice_text()) + ". " + exported};
         }},
        {"export twice: each outcome and panel again", 1, saved_check, QStringLiteral("Testo (.txt)"),
         {space, space},
         [](const QtWindow& w) {
             const QString panel = "REPORT SALVATO. " + q(w.saved_notice_text());
             return QStringList{exported, panel, exported, panel};
         },
         [](const QtWindow& w) {
             const QString both = "REPORT SALVATO. " + q(w.saved_notice_text()) + ". " + exported;
             return QStringList{both, both};
         }},
        {"result refused twice: the refusal again", 2, [](QtWindow&, velmora::Session&) {},
         QStringLiteral("3. Ottieni il risultato"), {space, space},
         [](const QtWindow&) {
             const QString refusal = "Inserisci il nome del sistema prima di ottenere il risultato.";
             return QStringList{refusal, refusal};
         }},
        {"drop-down: the entry chosen by keys", 1, [](QtWindow&, velmora::Session&) {},
         QStringLiteral("use_selector_slot"), {QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Down)},
         [](const QtWindow&) {
             return QStringList{"Chatbot o assistente virtuale", "Creazione o modifica di testi, immagini, audio o video"};
         }},
        // The entry the list opens on, and the one it closes on, were said just before: by
        // the screen reader with the drop-down, and as the highlight came to it.
        {"drop-down list: each entry highlighted, once", 1, [](QtWindow&, velmora::Session&) {},
         QStringLiteral("use_selector_slot"),
         {space, QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Up),
          QKeyCombination(Qt::Key_Return)},
         [](const QtWindow&) {
             return QStringList{"Chatbot o assistente virtuale",
                                "Creazione o modifica di testi, immagini, audio o video",
                                "Chatbot o assistente virtuale"};
         }},
        {"drop-down list: closed unchosen, then the entry chosen by keys", 1, [](QtWindow&, velmora::Session&) {},
         QStringLiteral("use_selector_slot"), {space, QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Escape),
          QKeyCombination(Qt::Key_Down)},
         [](const QtWindow&) {
             // Closed without a choice, the next key chooses the entry highlighted before.
             return QStringList{"Chatbot o assistente virtuale", "Chatbot o assistente virtuale"};
         }},
        {"automatic check: the new state and name", 3, [](QtWindow&, velmora::Session&) {}, QStringLiteral("toggle"),
         {space, space},
         [](const QtWindow&) {
             return QStringList{switched_on, "STATO: ATTIVO. Disattiva controllo automatico", switched_off,
                                "STATO: DISATTIVATO. Attiva controllo automatico"};
         },
         [](const QtWindow&) {
             return QStringList{"STATO: ATTIVO. Disattiva controllo automatico. " + switched_on,
                                "STATO: DISATTIVATO. Attiva controllo automatico. " + switched_off};
         }},
        {"report: the line the caret comes to, a blank one as blank", 1, saved_check, QStringLiteral("report_area"),
         {QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Down),
          QKeyCombination(Qt::Key_Up), QKeyCombination(Qt::ControlModifier, Qt::Key_End),
          QKeyCombination(Qt::ControlModifier, Qt::Key_Home)},
         [](const QtWindow& w) {
             const QStringList lines = QString::fromStdString(w.report_text()).split(QLatin1Char('\n'));
             // The second line is blank.
             return QStringList{"Riga vuota", lines[2], lines[3], lines[2], lines.last(), lines[0]};
         }},
    };
    return table;
}

}  // namespace

class AnnouncementsTest : public QObject, WindowStates {
    Q_OBJECT

    std::shared_ptr<velmora::Session> session;

    // The window on the real handlers with a session of its own, brought to the row's state.
    void open(const Row& row, QSize size)
    {
        window = open_window(size.width(), size.height());
        session = std::make_shared<velmora::Session>();
        session->data_dir = *temp / "data";
        velmora::app::install_handlers(window, session);
        velmora::refresh_view(*window, *session);
        row.prepare(*window, *session);
        window->set_current_page(row.page);
        settle();
    }

    QQuickItem* control(const QString& name) const
    {
        if (QQuickItem* b = find_button(win()->contentItem(), name)) return b;
        QQuickItem* item = find_named(win()->contentItem(), name);
        if (item && item->inherits("QQuickLoader")) item = item->property("item").value<QQuickItem*>();
        return item;
    }

    // The window at the row's state, the focus on its control, nothing said yet.
    void open_at(const Row& row, QSize size)
    {
        open(row, size);
        QQuickItem* item = control(row.control);
        QVERIFY2(item, qPrintable(row.control));
        item->forceActiveFocus(Qt::TabFocusReason);
        settle();
        frames();
        Notifications::take();
        Notifications::take_windows();
    }

    // Two frames drawn: what was asked to be said before has been said.
    void frames()
    {
        for (int i = 0; i < 2; ++i) {
            QSignalSpy drawn(win(), &QQuickWindow::afterAnimating);
            win()->update();
            QVERIFY(drawn.wait(2000));
        }
    }

    // What was said once this text came, and a little more in case something else follows.
    static QStringList said_until(const QString& last)
    {
        static_cast<void>(
            QTest::qWaitFor([&last] { return !Notifications::peek().isEmpty() && Notifications::peek().last() == last; }, 3000));
        QTest::qWait(100);
        return Notifications::take();
    }

    // Notifications on the tree that are not invisible.
    static int shown_notifications(QAccessibleInterface* iface)
    {
        int count = 0;
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* child = iface->child(i);
            if (!child) continue;
            if (child->role() == QAccessible::Notification && !child->state().invisible) ++count;
            count += shown_notifications(child);
        }
        return count;
    }

    // What was said once the last of the expected texts came, and a little more in case
    // something else follows.
    static QStringList said_after(qsizetype count)
    {
        // A wait that runs out is told by the comparison of the texts that follows.
        static_cast<void>(QTest::qWaitFor([count] { return Notifications::peek().size() >= count; }, 3000));
        QTest::qWait(100);
        return Notifications::take();
    }

private slots:
    void initTestCase()
    {
        Warnings::install();
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QVERIFY(QAccessible::isActive());
        Notifications::install();
        velmora::app::SpokenEvent::set_sent(true);
    }

    void init() { make_folders("Utente"); }
    void cleanup()
    {
        remove_folders();
        session.reset();
    }

    void spoken_after_keys_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("row");
        for (QSize size : {QSize(1366, 768), QSize(900, 650)})
            for (int i = 0; i < int(rows().size()); ++i)
                QTest::newRow(qPrintable(QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(
                    QString::fromLatin1(rows()[std::size_t(i)].name))))
                    << size << i;
    }

    // The keys on the focused control; the notifications that appear say, in order, what
    // changed, in the window's own words; the focus stays where the action put it.
    void spoken_after_keys()
    {
        QFETCH(QSize, size);
        QFETCH(int, row);
        const Row& r = rows()[std::size_t(row)];
        open_at(r, size);

        // A frame or two between keys, as between a user's keys.
        for (QKeyCombination key : r.keys) {
            QTest::keyClick(win(), key.key(), key.keyboardModifiers());
            settle();
            frames();
        }
        const QStringList expected = r.expected(*window);
        QCOMPARE(said_after(expected.size()), expected);
        QCOMPARE(Notifications::take_windows(), r.windows ? r.windows(*window) : expected);
        for (const QString& text : expected) QVERIFY(!text.isEmpty());
        // Nothing of it stays on the tree: a notification shows for no time at all.
        QCOMPARE(shown_notifications(QAccessible::queryAccessibleInterface(win())), 0);
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // Texts said as one read as sentences: a full stop after a part that has no mark of its
    // own to end on (a state, a control's name, a file), a space alone after one that has.
    void texts_said_as_one_read_as_sentences_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("said");
        const QString saved = "Controllo e report completo salvati sul computer.";
        QTest::newRow("result, status, focused button")
            << QStringList{"RISULTATO: NO", saved, "Report"}
            << "RISULTATO: NO. Controllo e report completo salvati sul computer. Report";
        QTest::newRow("switch: state and button")
            << QStringList{"STATO: ATTIVO", "Disattiva controllo automatico",
                           "Controllo automatico attivato: Velmora EU ora aspetta file dai progetti collegati."}
            << "STATO: ATTIVO. Disattiva controllo automatico. Controllo automatico attivato: Velmora EU ora aspetta "
               "file dai progetti collegati.";
        QTest::newRow("saved-file panel and status")
            << QStringList{"REPORT SALVATO", "File: C:\\Users\\anna\\Documents\\Velmora EU\\velmora-eu-report.txt",
                           "Report salvato sul computer."}
            << "REPORT SALVATO. File: C:\\Users\\anna\\Documents\\Velmora EU\\velmora-eu-report.txt. Report salvato "
               "sul computer.";
        QTest::newRow("question, help, status")
            << QStringList{"2. Il prodotto usa un sistema di intelligenza artificiale?",
                           "In parole semplici: Un sistema di intelligenza artificiale riceve dati e produce contenuti, "
                           "previsioni, consigli o decisioni con un certo grado di autonomia.",
                           "Risposta 1 di 40 registrata.", "SÌ — continua"}
            << "2. Il prodotto usa un sistema di intelligenza artificiale? In parole semplici: Un sistema di "
               "intelligenza artificiale riceve dati e produce contenuti, previsioni, consigli o decisioni con un "
               "certo grado di autonomia. Risposta 1 di 40 registrata. SÌ — continua";
        QTest::newRow("a label that leads into what follows")
            << QStringList{"Cartella usata dai progetti collegati:", "/home/anna/.local/share/Velmora EU/inbox"}
            << "Cartella usata dai progetti collegati: /home/anna/.local/share/Velmora EU/inbox";
        QTest::newRow("a stop inside closing marks, an ellipsis, an exclamation")
            << QStringList{"Il file «evt.json» è stato rifiutato (formato non valido.)", "Attendere…", "Fatto!",
                           "Segue \"Report\"", "Fine"}
            << "Il file «evt.json» è stato rifiutato (formato non valido.) Attendere… Fatto! Segue \"Report\". Fine";
        QTest::newRow("blank parts and spaces around a part")
            << QStringList{"", "STATO: DISATTIVATO  ", "   ", " Attiva controllo automatico"}
            << "STATO: DISATTIVATO. Attiva controllo automatico";
        QTest::newRow("one part") << QStringList{"Riga vuota"} << "Riga vuota";
    }
    void texts_said_as_one_read_as_sentences()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, said);
        QCOMPARE(velmora::app::spoken_text(parts), said);
    }

    // Two looks into the inbox that find the same counts: the second is said as the first.
    void same_inbox_outcome_said_again()
    {
        open_at(rows().front(), QSize(1366, 768));
        session->state.settings.monitoring = true;
        const auto inbox = session->data_dir / "inbox";
        std::filesystem::create_directories(inbox);
        std::uint64_t now = velmora::now_unix_seconds();
        for (const char* batch : {"1", "2"}) {
            now += 10;
            velmora::testing::write_file(inbox / (std::string("ok-") + batch + ".json"), R"({"system": "s"})");
            velmora::testing::write_file(inbox / (std::string("bad-") + batch + ".json"), "x");
            velmora::poll_inbox(window.get(), *session, now);
            settle();
            frames();
        }
        const QString outcome = QStringLiteral("1 operazioni verificate; 1 file rifiutati.");
        QCOMPARE(Notifications::take(), (QStringList{outcome, outcome}));
        QCOMPARE(Notifications::take_windows(), (QStringList{outcome, outcome}));
    }

    // Where the bridge speaks the notification items (Linux), the Windows form is not sent:
    // a text would otherwise be said twice where a bridge speaks both.
    void no_windows_form_beside_the_notification_items()
    {
        velmora::app::SpokenEvent::set_sent(false);
        const Row& r = rows().front();
        open_at(r, QSize(1366, 768));
        QTest::keyClick(win(), Qt::Key_Space);
        settle();
        const QStringList expected = r.expected(*window);
        const QStringList said = said_after(expected.size());
        velmora::app::SpokenEvent::set_sent(true);
        QCOMPARE(said, expected);
        QCOMPARE(Notifications::take_windows(), QStringList{});
    }

    // A report line is said as the caret reaches it, and the keys still select and copy.
    // Two keys in a row may share a frame, and then the window says only the line the caret
    // ended on; with a frame between them, it also says the line passed on the way.
    void report_lines_select_and_copy_data()
    {
        QTest::addColumn<bool>("frame_between");
        QTest::newRow("keys as they come") << false;
        QTest::newRow("a frame between the keys") << true;
    }
    void report_lines_select_and_copy()
    {
        QFETCH(bool, frame_between);
        open_at(rows().back(), QSize(1366, 768));
        QQuickItem* report = control(QStringLiteral("report_area"));
        QTest::keyClick(win(), Qt::Key_Down, Qt::ShiftModifier);
        if (frame_between) frames();
        QTest::keyClick(win(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(win(), Qt::Key_C, Qt::ControlModifier);
        settle();
        const QStringList lines = QString::fromStdString(window->report_text()).split(QLatin1Char('\n'));
        // The second line is blank.
        const QStringList said = said_until(lines[2]);
        if (frame_between)
            QCOMPARE(said, (QStringList{"Riga vuota", lines[2]}));
        else
            QVERIFY2(said == QStringList{lines[2]} || said == (QStringList{"Riga vuota", lines[2]}),
                     qPrintable(said.join(" | ")));
        QCOMPARE(report->property("selectedText").toString(), lines[0] + "\n" + lines[1] + "\n");
        QCOMPARE(QGuiApplication::clipboard()->text(), lines[0] + "\n" + lines[1] + "\n");
        VELMORA_EXPECT_NO_WARNINGS();
    }

    // The window of a copy that cannot start says its message once it is at the front.
    void refusal_window_says_its_message()
    {
        const std::string message = "Velmora EU è già aperto con questa cartella dati.";
        Notifications::take();
        Notifications::take_windows();
        QStringList said;
        QStringList said_on_windows;
        velmora::app::RefusalOptions options;
        options.after_show = [&](QQuickWindow& refusal) {
            refusal.requestActivate();
            said = said_after(1);
            said_on_windows = Notifications::take_windows();
            refusal.close();
        };
        int argc = 1;
        char name[] = "announcements_test";
        char* argv[] = {name, nullptr};
        velmora::app::show_refusal(argc, argv, message, options);
        QCOMPARE(said, QStringList{QString::fromStdString(message)});
        QCOMPARE(said_on_windows, said);
    }
};

QTEST_MAIN(AnnouncementsTest)
#include "announcements_test.moc"
