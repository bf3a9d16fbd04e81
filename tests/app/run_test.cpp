// `run` in this process, offscreen: the window as start-up leaves it, the timers, and the
// ways the event loop ends, with the register file checked afterwards.

#include "app/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/qt_window.h"
#include "app/refusal_window.h"
#include "app/startup.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "run_driver.h"
#include "support/fake_programs.h"
#include "support/sample_registers.h"
#include "support/write_step_probe.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using velmora::testing::on_first_frame;
using velmora::testing::press_exit;
using velmora::testing::read_file;
using velmora::testing::register_with_events;
using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;
using velmora::testing::write_file;

class Run : public ::testing::Test {
protected:
    Run() { env.set("APPDATA", appdata.path().string()); }

    std::optional<RunFailure> run_app(const RunOptions& options)
    {
        static int argc = 1;
        static char name[] = "run_test";
        static char* argv[] = {name, nullptr};
        return run(argc, argv, options);
    }

    // Runs the application; `act` runs after the first frame and must end the loop.
    std::optional<RunFailure> run_with(std::function<void(QtWindow&)> act)
    {
        return run_app(on_first_frame(std::move(act)));
    }

    TempDir appdata;
    ScopedEnv env;
    fs::path data = appdata / "eu.quintavo.velmora" / "velmora-eu";
    fs::path file = data / "state.json";
};

TEST_F(Run, WindowComesUpWithTheRegisterAndEsciEndsTheLoopWithoutSaving)
{
    write_file(file, serialize_state(register_with_events(max_events)));
    const std::string bytes = read_file(file);
    bool acted = false;
    const auto failure = run_with([&](QtWindow& window) {
        acted = true;
        QQuickWindow* quick = main_window_get_window(window);
        ASSERT_NE(quick, nullptr);
        EXPECT_TRUE(quick->isVisible());
        EXPECT_TRUE(quick->windowStates() & Qt::WindowFullScreen);
        EXPECT_EQ(window.inbox_folder(), platform::display_path(data / "inbox"));
        EXPECT_EQ(window.event_count(), 5000);
        EXPECT_EQ(window.blocked_count(), 2500);
        EXPECT_EQ(window.project_count(), 1);
        EXPECT_EQ(window.question_number(), 1);
        EXPECT_FALSE(window.question_text().empty());
        EXPECT_TRUE(window.deadline_text().starts_with("SCADENZA AI ACT · 02/08/2026 — "));
        EXPECT_EQ(window.status_text(), "");
        EXPECT_EQ(window.current_page(), 0);
        EXPECT_TRUE(press_exit(window));
    });
    EXPECT_TRUE(acted);
    EXPECT_FALSE(failure.has_value()) << failure->message;
    EXPECT_EQ(read_file(file), bytes);
    EXPECT_FALSE(fs::exists(data / "state.tmp"));
}

TEST_F(Run, StartUpWarningIsTheStatusLine)
{
    write_file(file, "[7, {}, [], [], [], []]");
    std::string status;
    const auto failure = run_with([&](QtWindow& window) {
        status = window.status_text();
        press_exit(window);
    });
    EXPECT_FALSE(failure.has_value());
    EXPECT_EQ(status, "ATTENZIONE: stato locale non leggibile: trailing characters at line 1 column 21");
    EXPECT_EQ(read_file(file), "[7, {}, [], [], [], []]");  // nothing changed, nothing saved
}

using testing::WriteStepProbe;

// Every write fails at its flush while `failing` is set, as on a disk that fails.
platform::WriteStepProbe flush_fails_while(const bool& failing)
{
    return [&failing](platform::WriteStep step) {
        return failing && step == platform::WriteStep::flush ? std::make_error_code(std::errc::io_error)
                                                             : std::error_code();
    };
}

// The item of `window` named `name`, or null.
QQuickItem* named_item(QQuickWindow& window, const char* name)
{
    const std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == QLatin1String(name)) return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = find(child)) return found;
        }
        return nullptr;
    };
    return find(window.contentItem());
}

void check_an_operation(QtWindow& window)
{
    window.set_op_system("Assistente clienti");
    window.set_op_ai_interaction(true);
    QMetaObject::invokeMethod(window.root(), "get_operation_result");
}

TEST_F(Run, AChangeWhoseSaveFailedIsSavedAtExit)
{
    bool failing = true;
    const WriteStepProbe probe(flush_fails_while(failing));
    std::string status;
    const auto failure = run_with([&](QtWindow& window) {
        check_an_operation(window);
        status = window.status_text();
        failing = false;
        press_exit(window);
    });
    EXPECT_TRUE(status.starts_with("ERRORE: impossibile sincronizzare ")) << status;
    EXPECT_FALSE(failure.has_value()) << failure->message;
    auto saved = read_state(read_file(file));
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved.value().events.size(), 1u);
    EXPECT_EQ(saved.value().events.front().input.system, "Assistente clienti");
}

// Records that can be saved nowhere at the end, neither in the register nor beside it: "Esci"
// and closing the window (Alt+F4, the close button) ask first, saying how many would be lost.
// "Non chiudere" keeps the window and says why in the status line; a later end whose save goes
// through ends quietly. "Chiudi senza salvare" ends the run with the failure on standard error.
TEST_F(Run, ClosingWithRecordsThatCanBeSavedNowhereAsksFirst)
{
    struct Case {
        const char* label;
        std::function<void(QtWindow&)> end;
    };
    const Case ends[] = {
        {"Esci", [](QtWindow& window) { press_exit(window); }},
        {"window closed", [](QtWindow& window) { main_window_get_window(window)->close(); }},
    };
    for (const Case& end : ends) {
        SCOPED_TRACE(end.label);
        for (const bool leave : {false, true}) {
            SCOPED_TRACE(leave ? "Chiudi senza salvare" : "Non chiudere");
            fs::remove_all(data);
            bool failing = true;
            const WriteStepProbe probe(flush_fails_while(failing));
            QString question;
            bool still_open = false;
            std::string status;
            RunOptions options = on_first_frame([&](QtWindow& window) {
                check_an_operation(window);
                end.end(window);
                QQuickWindow* quick = main_window_get_window(window);
                still_open = quick != nullptr && quick->isVisible();
                status = window.status_text();
                if (!still_open) return;
                failing = false;
                end.end(window);
            });
            options.on_question = [&](QQuickWindow& window) {
                window.requestActivate();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
                if (QQuickItem* text = named_item(window, "refusal_message")) question = text->property("text").toString();
                QQuickItem* button = named_item(window, leave ? "refusal_leave" : "refusal_ok");
                EXPECT_NE(button, nullptr);
                if (button != nullptr) {
                    EXPECT_EQ(button->property("text").toString(),
                              leave ? QStringLiteral("Chiudi senza salvare") : QStringLiteral("Non chiudere"));
                    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
                    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
                }
                if (window.isVisible()) window.close();
            };
            const auto failure = run_app(options);
            EXPECT_TRUE(question.startsWith(QStringLiteral("Le modifiche di questa sessione non sono salvate: impossibile "
                                                           "sincronizzare ")))
                << question.toStdString();
            EXPECT_TRUE(question.endsWith(
                QStringLiteral("Se chiudi ora Velmora EU, si perdono 1 registrazione che il registro non contiene.")))
                << question.toStdString();
            EXPECT_EQ(still_open, !leave);
            if (leave) {
                ASSERT_TRUE(failure.has_value());
                EXPECT_EQ(failure->kind, RunFailure::Kind::exit_save);
                EXPECT_TRUE(failure->message.starts_with("impossibile sincronizzare ")) << failure->message;
                std::ostringstream err;
                EXPECT_EQ(exit_code_for(failure, err), 1);
                EXPECT_EQ(err.str(), "Velmora EU: modifiche non salvate all'uscita: " + failure->message + "\n");
                EXPECT_FALSE(shown_in_a_window(*failure));
                EXPECT_FALSE(fs::exists(file));
                continue;
            }
            EXPECT_TRUE(status.starts_with("ERRORE: impossibile sincronizzare ")) << status;
            EXPECT_FALSE(failure.has_value()) << failure->message;
            auto saved = read_state(read_file(file));
            ASSERT_TRUE(saved.has_value());
            EXPECT_EQ(saved.value().events.size(), 1u);
        }
    }
}

// The register cannot be replaced at the end (here its replace fails; another copy holding the
// folder is the same): the records go beside it, the run ends saying where, and the next start
// merges them.
TEST_F(Run, RecordsThatCannotGoIntoTheRegisterAtExitGoBesideIt)
{
    bool failing = true;
    const WriteStepProbe flush_probe(flush_fails_while(failing));
    const auto failure = run_with([&](QtWindow& window) {
        check_an_operation(window);
        failing = false;
        // From now on the register's next replace fails, once.
        bool refused = false;
        platform::set_write_step_probe([refused](platform::WriteStep step) mutable {
            if (step != platform::WriteStep::replace || refused) return std::error_code();
            refused = true;
            return std::make_error_code(std::errc::io_error);
        });
        press_exit(window);
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, RunFailure::Kind::exit_saved_beside);
    EXPECT_TRUE(shown_in_a_window(*failure));
    EXPECT_TRUE(failure_line(*failure).starts_with("Velmora EU: le modifiche di questa sessione non sono entrate nel "
                                                   "registro " + platform::display_path(file) +
                                                   " (impossibile finalizzare "))
        << failure_line(*failure);
    EXPECT_TRUE(failure_line(*failure).ends_with(" e saranno aggiunte al registro al prossimo avvio di Velmora EU."));
    EXPECT_FALSE(fs::exists(file));

    std::string status;
    int events = -1;
    EXPECT_FALSE(run_with([&](QtWindow& window) {
        status = window.status_text();
        events = window.event_count();
        press_exit(window);
    }).has_value());
    EXPECT_TRUE(status.starts_with("Aggiunta al registro 1 registrazione salvata a parte in ")) << status;
    EXPECT_EQ(events, 1);
    EXPECT_EQ(read_state(read_file(file)).value().events.size(), 1u);
}

// Closed at any moment, the window ends the run without a save. Each moment is reached
// through the run's own hooks rather than by waiting: before the loop runs; at the first
// frame; when the timer that sets full screen again is due but has not acted, as when the
// first frame comes late on a busy machine; and once it has acted.
TEST_F(Run, ClosingTheWindowEndsTheLoop)
{
    enum class Moment { before_the_loop, at_the_first_frame, before_full_screen_again, after_full_screen_again };
    struct Case {
        const char* name;
        Moment moment;
    };
    const std::vector<Case> cases = {
        {"before the loop runs", Moment::before_the_loop},
        {"at the first frame", Moment::at_the_first_frame},
        {"before full screen is set again", Moment::before_full_screen_again},
        {"after full screen is set again", Moment::after_full_screen_again},
    };
    const auto close = [](QtWindow& window) { main_window_get_window(window)->close(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown_again = false;
        RunOptions options = c.moment == Moment::at_the_first_frame ? on_first_frame(close) : RunOptions{};
        if (c.moment == Moment::before_the_loop) options.after_show = close;
        options.before_full_screen_again = [&](QtWindow& window) {
            QQuickWindow* quick = main_window_get_window(window);
            if (c.moment == Moment::before_full_screen_again) quick->close();
            // Once the timer has acted. A closed window that came back would keep the loop
            // waiting: it is closed again so that the test fails instead.
            QTimer::singleShot(0, quick, [&c, &shown_again, quick] {
                if (c.moment == Moment::after_full_screen_again) {
                    quick->close();
                    return;
                }
                shown_again = quick->isVisible();
                if (shown_again) quick->close();
            });
        };
        const auto failure = run_app(options);
        EXPECT_FALSE(failure.has_value()) << failure->message;
        EXPECT_FALSE(shown_again);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(Run, FullScreenIsSetAgainAfterHalfASecond)
{
    bool again = false;
    RunOptions options;
    // Left full screen before the loop runs, so the single-shot timer is still to come.
    options.after_show = [&](QtWindow& window) {
        QQuickWindow* quick = main_window_get_window(window);
        quick->showNormal();
        QTimer::singleShot(0, quick, [&window, quick, &again] {
            again = QTest::qWaitFor([&] { return bool(quick->windowStates() & Qt::WindowFullScreen); }, 10000);
            press_exit(window);
        });
    };
    EXPECT_FALSE(run_app(options).has_value());
    EXPECT_TRUE(again);
}

TEST_F(Run, TheInboxIsPolledWhileTheAutomaticCheckIsOn)
{
    int events = -1;
    const auto failure = run_with([&](QtWindow& window) {
        QMetaObject::invokeMethod(window.root(), "switch_automatic_check");
        write_file(data / "inbox" / "evento.json", R"({"system":"Da inbox","publicAiContent":true,"labelled":true})");
        (void)QTest::qWaitFor([&] { return window.event_count() == 1; }, 20000);
        events = window.event_count();
        press_exit(window);
    });
    EXPECT_FALSE(failure.has_value());
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(fs::exists(data / "inbox" / "processed" / "evento.json"));
    auto saved = read_state(read_file(file));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved.value().events.size(), 1u);
}

// Stands for a running screen reader: it claims the keypad keys for commands of its own
// as they reach the application, before any control sees them.
class KeypadClaimed : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && event->spontaneous())
            return (static_cast<QKeyEvent*>(event)->modifiers() & Qt::KeypadModifier) != 0;
        return false;
    }
};

// A second copy on the same data folder: `run` refuses before any window exists, `main`
// writes the line on standard error and shows the same line in a small window, which
// every way of answering it closes; the keypad's Enter, a screen reader's key, does not.
TEST_F(Run, ASecondCopyShowsItsRefusalInAWindowUntilAnswered)
{
    auto first = start_session(data);
    ASSERT_TRUE(first.has_value());
    const auto failure = run_app({});
    ASSERT_TRUE(failure.has_value());
    ASSERT_EQ(failure->kind, RunFailure::Kind::already_running);
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
    std::ostringstream err;
    EXPECT_EQ(exit_code_for(failure, err), 1);
    const std::string line = failure_line(*failure);
    EXPECT_EQ(err.str(), line + "\n");

    struct Answer {
        const char* name;
        std::function<void(QQuickWindow&)> act;
        bool screen_reader = false;
        bool closes = true;
    };
    const auto keypad_enter = [](QQuickWindow& window) { QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier); };
    const auto named = [](QQuickWindow& window, const char* name) -> QQuickItem* {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
            if (item->objectName() == QLatin1String(name)) return item;
            for (QQuickItem* child : item->childItems()) {
                if (QQuickItem* found = find(child)) return found;
            }
            return nullptr;
        };
        return find(window.contentItem());
    };
    const std::vector<Answer> answers = {
        {"OK clicked",
         [&](QQuickWindow& window) {
             QQuickItem* ok = named(window, "refusal_ok");
             ASSERT_NE(ok, nullptr);
             EXPECT_EQ(ok->property("text").toString(), QStringLiteral("OK"));
             const QPointF centre = ok->mapToScene(QPointF(ok->width() / 2, ok->height() - 3));
             QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
         }},
        {"Enter", [](QQuickWindow& window) { QTest::keyClick(&window, Qt::Key_Return); }},
        // A screen reader's command key that it did not claim in time comes as a plain key.
        {"keypad Enter", keypad_enter, false, false},
        {"Escape", [](QQuickWindow& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
        {"closed by the system", [](QQuickWindow& window) { window.close(); }},
        {"Enter, screen reader running", [](QQuickWindow& window) { QTest::keyClick(&window, Qt::Key_Return); }, true},
        {"Escape, screen reader running", [](QQuickWindow& window) { QTest::keyClick(&window, Qt::Key_Escape); }, true},
        {"keypad Enter, screen reader running", keypad_enter, true, false},
        {"keypad Enter with the keypad's Insert held, screen reader running",
         [](QQuickWindow& window) {
             QTest::keyPress(&window, Qt::Key_Insert, Qt::KeypadModifier);
             QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
             QTest::keyRelease(&window, Qt::Key_Insert, Qt::KeypadModifier);
         },
         true, false},
    };
    static int argc = 1;
    static char name[] = "run_test";
    static char* argv[] = {name, nullptr};
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        QString shown;
        bool closed = false;
        KeypadClaimed screen_reader;
        RefusalOptions options;
        const auto look_and_answer = [&](QQuickWindow& window) {
            window.requestActivate();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            QQuickItem* text = named(window, "refusal_message");
            ASSERT_NE(text, nullptr);
            shown = text->property("text").toString();
            EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
            EXPECT_EQ(window.title(), QStringLiteral("Velmora EU"));
            EXPECT_LE(window.width(), 600);
            EXPECT_LE(window.height(), 300);
            if (answer.screen_reader) qApp->installEventFilter(&screen_reader);
            answer.act(window);
            if (answer.closes) {
                closed = QTest::qWaitFor([&] { return !window.isVisible(); }, 2000);
            } else {
                QTest::qWait(100);
                closed = !window.isVisible();
            }
            qApp->removeEventFilter(&screen_reader);
        };
        options.after_show = [&](QQuickWindow& window) {
            look_and_answer(window);
            // A window that stays would keep the test waiting.
            if (window.isVisible()) window.close();
        };
        show_refusal(argc, argv, line, options);
        EXPECT_EQ(shown.toStdString(), line);
        EXPECT_EQ(closed, answer.closes);
    }
    EXPECT_TRUE(fs::exists(data));
    EXPECT_FALSE(fs::exists(file));
}

// Without an application-data folder, and with the temporary folder's "velmora-eu" no folder of
// the user's alone, `run` refuses before any window: a start without a private folder, not a
// second copy, and `main` shows it in the refusal window as well. What lies there is left alone.
TEST_F(Run, WithoutAPrivateDataFolderTheStartIsRefusedAsSuch)
{
    TempDir temp;
    for (const char* name : {"APPDATA", "XDG_DATA_HOME", "HOME"}) env.unset(name);
    env.set("TMPDIR", temp.path().string());
    write_file(temp / "velmora-eu", "un file");
    const auto failure = run_app({});
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, RunFailure::Kind::no_private_folder);
    EXPECT_TRUE(shown_in_a_window(*failure));
    EXPECT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
    EXPECT_EQ(failure_line(*failure),
              "errore durante l'avvio di Velmora EU: nessuna cartella privata in cui salvare il registro: la cartella "
              "dei dati delle applicazioni non è impostata e " + (temp / "velmora-eu").string() + " non è una cartella");
    EXPECT_EQ(read_file(temp / "velmora-eu"), "un file");
}

// A start refused before its window, and records saved beside the register at exit, get the
// refusal window; a failed platform has none to show, and records saved nowhere were asked about
// in the main window before it closed.
TEST(ExitCode, RefusalsAndRecordsSavedBesideAreShownInAWindowToo)
{
    const std::pair<RunFailure::Kind, bool> kinds[] = {
        {RunFailure::Kind::platform, false},
        {RunFailure::Kind::already_running, true},
        {RunFailure::Kind::no_private_folder, true},
        {RunFailure::Kind::exit_save, false},
        {RunFailure::Kind::exit_saved_beside, true},
    };
    for (const auto& [kind, shown] : kinds) {
        EXPECT_EQ(shown_in_a_window(RunFailure{kind, "motivo"}), shown) << static_cast<int>(kind);
    }
}

TEST(ExitCode, FailuresArePrintedWithTheirMessage)
{
    std::ostringstream err;
    EXPECT_EQ(exit_code_for(std::nullopt, err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(exit_code_for(RunFailure{RunFailure::Kind::platform, "nessuna finestra"}, err), 1);
    EXPECT_EQ(err.str(), "errore durante l'avvio di Velmora EU: nessuna finestra\n");
}

}  // namespace
}  // namespace velmora::app

// One GUI platform for the whole test program, as `run` finds it already installed. It is
// made when the tests run, not when they are only listed.
class GuiPlatform : public ::testing::Environment {
public:
    GuiPlatform(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    void SetUp() override { application_ = std::make_unique<QGuiApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QGuiApplication> application_;
};

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::AddGlobalTestEnvironment(new GuiPlatform(argc, argv));
    return RUN_ALL_TESTS();
}
