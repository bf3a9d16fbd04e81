// Where the keyboard focus is after each change of page and each step of the guided check,
// driven by mouse and keys on the real window with the real handlers: the first control of
// what has just been shown, so that the next Tab and a screen reader start there.

#include <QTest>

#include <memory>
#include <string>

#include "app/wiring.h"
#include "compliance/register/session.h"
#include "compliance/window/view_refresh.h"
#include "support/test_files.h"
#include "window_states.h"

using velmora::app::QtWindow;
using namespace velmora::uitest;

class FocusTest : public QObject {
    Q_OBJECT

    std::shared_ptr<QtWindow> window;
    std::shared_ptr<velmora::Session> session;
    std::unique_ptr<velmora::testing::TempDir> temp;
    std::unique_ptr<velmora::testing::ScopedEnv> env;

    QQuickWindow* win() const { return quick(*window); }
    QQuickItem* content() const { return win()->contentItem(); }
    QQuickItem* guided_block(const char* slot) const
    {
        QQuickItem* page = page_in_slot(content(), 1);
        QQuickItem* s = page ? find_named(page, QString::fromLatin1(slot)) : nullptr;
        return s ? s->property("item").value<QQuickItem*>() : nullptr;
    }

    void settle() const
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QQuickTest::qWaitForPolish(win());
    }

    // The focused item: a button by its text, the guided check's selectors by their label,
    // anything else by its objectName.
    QString focused() const
    {
        QQuickItem* f = win()->activeFocusItem();
        if (!f || f == content()) return QStringLiteral("nothing");
        if (f->inherits("QQuickAbstractButton")) return f->property("text").toString();
        if (f == guided_block("use_selector_slot")) return QStringLiteral("use selector");
        if (f == guided_block("role_selector_slot")) return QStringLiteral("role selector");
        return f->objectName().isEmpty() ? QString::fromLatin1(f->metaObject()->className()) : f->objectName();
    }

    // The button with this text, anywhere in the window, brought into view.
    QQuickItem* visible_button(const QString& text) const
    {
        QQuickItem* b = find_button(content(), text);
        if (!b) return nullptr;
        if (QQuickItem* flick = enclosing_flickable(b)) {
            scroll_to(flick, b);
            settle();
        }
        return b;
    }

    // Whole inside the view of the page that scrolls it.
    static bool in_sight(const QQuickItem* item)
    {
        const QQuickItem* flick = enclosing_flickable(item);
        if (!flick) return true;
        const QRectF view = scene_rect(flick);
        const QRectF r = scene_rect(item);
        return r.top() >= view.top() - 1 && r.bottom() <= view.bottom() + 1;
    }

    void answer_all(bool contradicting)
    {
        // Either question 2 NO against a later YES, or an applicable minimal-risk system.
        answer(*session, velmora::testing::answers_with({"eu_market", contradicting ? "chatbot" : "is_ai"}));
        session->current_question = 39;
        velmora::show_current_question(*window, *session);
        settle();
    }

    // One step of a script: "click:TEXT" and "key:TEXT" press a button with the mouse or
    // with Tab focus and Space; "chosen" sets the use and the role; "answered" and
    // "contradicting" give all 40 answers and go to the last question.
    void run(const QString& step)
    {
        const QString argument = step.section(':', 1);
        if (step.startsWith("click:")) {
            QQuickItem* b = visible_button(argument);
            QVERIFY2(b && b->isEnabled(), qPrintable(step));
            QTest::mouseMove(win(), centre_of(b));
            QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, centre_of(b));
        } else if (step.startsWith("key:")) {
            QQuickItem* b = visible_button(argument);
            QVERIFY2(b && b->isEnabled(), qPrintable(step));
            b->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(win(), Qt::Key_Space);
        } else if (step == "chosen") {
            window->set_intended_use("Chatbot o assistente virtuale");
            window->set_selected_role("Fornitore");
        } else if (step == "answered" || step == "contradicting") {
            answer_all(step == "contradicting");
        } else if (step == "operation") {
            window->set_op_system("Assistente clienti");
            window->set_op_affects_person(true);
        } else {
            QFAIL(qPrintable("passo sconosciuto: " + step));
        }
        settle();
    }

private slots:
    void initTestCase() { Warnings::install(); }

    void init()
    {
        window = open_window();
        temp = std::make_unique<velmora::testing::TempDir>();
        // Exports go to a user's folder of the test's own; no browser prints.
        env = std::make_unique<velmora::testing::ScopedEnv>();
        env->set("USERPROFILE", (*temp / "Utente").string());
        env->set("PATH", (*temp / "bin").string());
        session = std::make_shared<velmora::Session>();
        session->data_dir = *temp / "data";
        velmora::app::install_handlers(window, session);
        velmora::refresh_view(*window, *session);
        settle();
    }

    void cleanup()
    {
        window.reset();
        session.reset();
        env.reset();
        temp.reset();
        QCoreApplication::processEvents();
        VELMORA_EXPECT_NO_WARNINGS();
    }

    void focus_moves_to_what_was_just_shown_data()
    {
        QTest::addColumn<QStringList>("script");
        // The control that has the focus after keys, or that the next Tab reaches after a click.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("question");

        // Each page from the side column: its first control.
        QTest::newRow("Home") << QStringList{"click:Guida", "click:Home"} << "Avvia controllo guidato" << 1;
        QTest::newRow("Controllo guidato") << QStringList{"click:Controllo guidato"} << "use selector" << 1;
        QTest::newRow("Controlla operazione") << QStringList{"click:Controlla operazione"} << "system_name" << 1;
        QTest::newRow("Controllo automatico")
            << QStringList{"click:Controllo automatico"} << "Attiva controllo automatico" << 1;
        QTest::newRow("Registro") << QStringList{"click:Registro"} << "Report .txt" << 1;
        QTest::newRow("Feedback") << QStringList{"click:Feedback"} << "Apri il modulo feedback privato" << 1;
        QTest::newRow("Versione Aziende") << QStringList{"click:Versione Aziende"} << "Richiedi informazioni" << 1;
        // A page with no control of its own leaves the focus where it was.
        QTest::newRow("Normativa") << QStringList{"click:Normativa"} << "Guida" << 1;
        QTest::newRow("Guida") << QStringList{"key:Guida"} << "Guida" << 1;
        QTest::newRow("page by keys") << QStringList{"key:Registro"} << "Report .txt" << 1;

        // The guided check, step by step: use and role chosen, the questions started, all
        // answered and the report saved.
        const QStringList chosen = {"click:Controllo guidato", "chosen"};
        const QStringList started = chosen + QStringList{"click:Inizia le 40 domande"};
        const QString finish = "click:Termina, calcola e salva il report";
        const QStringList saved = started + QStringList{"answered", finish};
        QTest::newRow("Avvia controllo guidato")
            << QStringList{"click:Avvia controllo guidato"} << "use selector" << 1;
        QTest::newRow("Avvia controllo guidato by keys")
            << QStringList{"key:Avvia controllo guidato"} << "use selector" << 1;
        QTest::newRow("Inizia le 40 domande") << started << "SÌ — continua" << 1;
        QTest::newRow("Inizia le 40 domande by keys")
            << chosen + QStringList{"key:Inizia le 40 domande"} << "SÌ — continua" << 1;
        // The control pressed keeps the focus while the questions go on: the same key again
        // does the same again.
        QTest::newRow("next question after NO") << started + QStringList{"click:NO — continua"} << "NO — continua" << 2;
        QTest::newRow("next question after NO by keys")
            << started + QStringList{"key:NO — continua"} << "NO — continua" << 2;
        QTest::newRow("question before") << started + QStringList{"answered", "click:Indietro"} << "Indietro" << 39;
        // Back at the first question "Indietro" is disabled: the focus goes to the first answer.
        QTest::newRow("back to the first question")
            << started + QStringList{"click:NO — continua", "click:Indietro"} << "SÌ — continua" << 1;
        QTest::newRow("back to the first question by keys")
            << started + QStringList{"key:NO — continua", "key:Indietro"} << "SÌ — continua" << 1;
        QTest::newRow("Termina refused") << started + QStringList{"contradicting", finish} << "SÌ — continua" << 2;
        QTest::newRow("Termina saved") << saved << "report_area" << 40;
        QTest::newRow("Correggi risposte") << saved + QStringList{"click:Correggi risposte"} << "SÌ — continua" << 40;
        QTest::newRow("Nuovo controllo") << saved + QStringList{"click:Nuovo controllo"} << "use selector" << 1;
        QTest::newRow("Cancella risposte e ricomincia")
            << started + QStringList{"click:NO — continua", "click:Cancella risposte e ricomincia"} << "use selector"
            << 1;
        QTest::newRow("back to the report's page")
            << saved + QStringList{"click:Home", "click:Controllo guidato"} << "report_area" << 40;
    }
    void focus_moves_to_what_was_just_shown()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, expected);
        QFETCH(int, question);
        for (const QString& step : script) {
            run(step);
            if (QTest::currentTestFailed()) return;
        }
        // The control pressed, kept: nothing new was entered.
        const bool kept = script.last().section(':', 1) == expected;
        if (script.last().startsWith("click:") && !kept) {
            // After a click the focus waits just before what was shown, with no frame in sight.
            QTest::qWait(50);
            settle();
            QQuickItem* f = win()->activeFocusItem();
            QVERIFY(f && !f->property("visualFocus").toBool());
            QTest::keyClick(win(), Qt::Key_Tab);
            settle();
        }
        QTRY_COMPARE(focused(), expected);
        QCOMPARE(window->question_number(), question);
        // Reached by keys: the control shows its focus frame; kept after a click, it does not.
        QQuickItem* f = win()->activeFocusItem();
        if (f && f->property("visualFocus").isValid())
            QCOMPARE(f->property("visualFocus").toBool(), !(kept && script.last().startsWith("click:")));
    }

    // The saved-file panel's "OK" goes with the panel: the focus goes back to the export that
    // opened it, showing its frame when the panel was closed by keys, and the next Tab goes on
    // from there.
    void focus_returns_to_the_export_after_ok_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("close");
        const QStringList saved = {"click:Controllo guidato", "chosen", "click:Inizia le 40 domande", "answered",
                                   "click:Termina, calcola e salva il report"};
        QTest::newRow("Testo (.txt), Space") << saved << "Testo (.txt)" << "space";
        QTest::newRow("Word (.rtf), a click on OK") << saved << "Word (.rtf)" << "click";
        QTest::newRow("Testo (.txt), Return") << saved << "Testo (.txt)" << "return";
        QTest::newRow("Report .txt") << saved + QStringList{"click:Registro"} << "Report .txt" << "space";
        QTest::newRow("Esporta report di monitoraggio")
            << QStringList{"click:Controlla operazione", "operation", "click:3. Ottieni il risultato"}
            << "Esporta report di monitoraggio" << "space";
        QTest::newRow("Prepara collegamento") << QStringList{"click:Controllo automatico"} << "Prepara collegamento"
                                              << "space";
    }
    void focus_returns_to_the_export_after_ok()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, opener);
        QFETCH(QString, close);
        for (const QString& step : script) {
            run(step);
            if (QTest::currentTestFailed()) return;
        }
        // Reached by Tab from above, as the keys leave it: at the foot of the page's view.
        QQuickItem* button = find_button(content(), opener);
        QVERIFY(button);
        if (QQuickItem* flick = enclosing_flickable(button)) {
            const double bottom =
                button->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, button->height())).y();
            const double limit = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
            flick->setProperty("contentY", std::clamp(bottom + 8 - flick->height(), 0.0, limit));
            settle();
        }
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(win(), Qt::Key_Space);
        settle();
        QVERIFY(window->saved_notice_visible());
        QCOMPARE(focused(), opener);
        // The panel takes room from the page's view: the focused export stays in sight.
        QVERIFY2(in_sight(win()->activeFocusItem()), qPrintable(opener + " hidden under the panel"));
        QQuickItem* ok = find_button(content(), QStringLiteral("OK"));
        QVERIFY(ok);
        // On the way to "OK" the focus passes other controls.
        QTest::keyClick(win(), Qt::Key_Tab);
        settle();
        QVERIFY(focused() != opener);
        if (close == "click") {
            QTest::mouseMove(win(), centre_of(ok));
            QTest::mouseClick(win(), Qt::LeftButton, Qt::NoModifier, centre_of(ok));
        } else {
            ok->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(win(), close == "return" ? Qt::Key_Return : Qt::Key_Space);
        }
        settle();
        QVERIFY(!window->saved_notice_visible());
        QVERIFY(!find_button(content(), QStringLiteral("OK")));
        QCOMPARE(focused(), opener);
        QQuickItem* back = win()->activeFocusItem();
        QCOMPARE(back->property("visualFocus").toBool(), close != "click");
        QQuickItem* next = back->nextItemInFocusChain(true);
        QTest::keyClick(win(), Qt::Key_Tab);
        QCOMPARE(win()->activeFocusItem(), next);
    }

    // The next Tab goes on from the new control, not from the start of the window.
    void tab_goes_on_from_the_new_control()
    {
        run("click:Controllo guidato");
        run("chosen");
        run("key:Inizia le 40 domande");
        QTRY_COMPARE(focused(), QStringLiteral("SÌ — continua"));
        QTest::keyClick(win(), Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("NO — continua"));
    }
};

QTEST_MAIN(FocusTest)
#include "focus_test.moc"
