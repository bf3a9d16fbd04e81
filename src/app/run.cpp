#include "app/run.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>
#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "app/qt_window.h"
#include "app/refusal_window.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "compliance/operations/inbox/recovery.h"
#include "compliance/register/register_file.h"
#include "compliance/window/view_refresh.h"
#include "platform/helper_thread.h"
#include "platform/os_error.h"
#include "platform/stop_signals.h"

namespace velmora::app {

namespace {

constexpr int fullscreen_again_ms = 500;
constexpr int inbox_poll_ms = 2500;
constexpr int claims_slice_pause_ms = 20;
constexpr int claims_without_frame_ms = 1000;

QtMessageHandler previous_handler = nullptr;

// While the platform is being created a missing or broken platform plugin ends in a fatal
// message, after which the toolkit would abort with a core dump. Say what failed and end
// plainly instead; the register has not been written at this point.
void startup_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        const QByteArray text = message.trimmed().toLocal8Bit();
        std::fprintf(stderr, "%s: %s\n", startup_failure_text, text.constData());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    if (previous_handler != nullptr) previous_handler(type, context, message);
}

RunFailure platform_failure(std::string message) { return {RunFailure::Kind::platform, std::move(message)}; }

// Asks `may_end` before the window is closed by the system's means (Alt+F4, the close button,
// the window manager): a close it refuses is ignored, and the window stays.
class CloseGuard : public QObject {
public:
    explicit CloseGuard(std::function<bool()> may_end) : may_end_(std::move(may_end)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close || may_end_()) return QObject::eventFilter(watched, event);
        event->ignore();
        return true;
    }

private:
    std::function<bool()> may_end_;
};

}  // namespace

std::optional<RunFailure> run(int& argc, char** argv, const RunOptions& options)
{
    // From here on a request to end the process waits for the event loop and then ends the
    // run as "Esci" does, with the save at exit; one that comes before the loop runs is kept.
    const platform::StopSignals stop_signals;

    // Steps without a display: data folder and lock here; the register and the Session are
    // read on a thread of their own while the toolkit starts, as neither needs the other
    // before the window is filled. Everything after that runs on this thread alone.
    // A data folder that another user could read or swap is never used: nothing is saved then.
    const Result<std::filesystem::path> data_dir = startup_data_folder();
    if (!data_dir) return RunFailure{RunFailure::Kind::no_private_folder, data_dir.error()};
    auto locked = lock_data_folder(data_dir.value());
    if (!locked) return RunFailure{RunFailure::Kind::already_running, locked.error()};
    // Where the system refuses a thread, the register is read here before the toolkit starts.
    // What it throws reaches this thread through the future.
    std::packaged_task<Result<Startup>()> finish(
        [owned = std::move(locked).value()]() mutable { return finish_session(std::move(owned)); });
    std::future<Result<Startup>> finished = finish.get_future();
    std::optional<platform::HelperThread> starting = platform::start_helper_thread(finish);
    if (!starting) finish();

    // The GUI platform, unless this process already has one.
    // The application takes no command-line options: the toolkit sees the program name only.
    // It keeps references to both, so they live as long as the application.
    static char* platform_argv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    static int platform_argc = argc > 0 ? 1 : 0;
    std::unique_ptr<QGuiApplication> application;
    if (QCoreApplication::instance() == nullptr) {
        previous_handler = qInstallMessageHandler(startup_message_handler);
        application = std::make_unique<QGuiApplication>(platform_argc, platform_argv);
        qInstallMessageHandler(previous_handler);
    }

    // Whatever ends the run from here on waits for the register's thread first.
    Startup startup;
    std::shared_ptr<Session> session;
    std::shared_ptr<ExitSave> exit_save;
    {
        auto created = create_main_window();
        if (!created) return platform_failure(created.error());
        const std::shared_ptr<QtWindow> window = std::move(created).value();

        if (starting) starting->join();
        Result<Startup> started = finished.get();
        if (!started) return RunFailure{RunFailure::Kind::already_running, started.error()};
        startup = std::move(started).value();
        session = startup.session;
        exit_save = std::make_shared<ExitSave>(session, startup.fingerprint_at_start);

        window->set_inbox_folder(platform::display_path(session->data_dir / "inbox"));
        refresh_view(*window, *session);
        const std::string status = startup_status_text(startup.warning, startup.news);
        if (!status.empty()) window->set_status_text(status);

        install_handlers(window, session);
        // The user's request to end, by "Esci" or by closing the window: the records go into the
        // register, or beside it, first. Only when they can go nowhere is the user asked, with
        // what would be lost; the run goes on unless they choose to close all the same.
        bool leaving = false;
        bool asking = false;
        const std::function<bool()> may_end = [&leaving, &asking, exit_save, &window, &options]() -> bool {
            if (leaving) return true;
            if (asking) return false;
            const ExitOutcome outcome = (*exit_save)();
            if (!outcome.error || !outcome.beside.empty() || outcome.lost == 0) return true;
            asking = true;
            RefusalOptions question;
            question.after_show = options.on_question;
            leaving = ask_to_close(exit_question_text(outcome), question);
            asking = false;
            if (!leaving) window->set_status_text("ERRORE: " + *outcome.error);
            return leaving;
        };
        window->on_quit([&may_end] {
            if (may_end()) exit_app();
        });

        if (auto error = show_window(*window)) return platform_failure(*error);
        QQuickWindow* quick = main_window_get_window(*window);
        if (quick == nullptr) return platform_failure("la finestra principale non esiste più");
        quick->showFullScreen();

        // However and whenever the window goes, the loop ends: the toolkit asks for the end
        // only when the window closes inside the loop, and the ask is dropped by any window
        // shown before it is handled. A call queued on this object waits for the loop, and
        // goes with the object should the loop have ended already.
        CloseGuard close_guard(may_end);
        quick->installEventFilter(&close_guard);
        QObject loop_end;
        QObject::connect(quick, &QWindow::visibleChanged, &loop_end, [&loop_end](bool visible) {
            if (!visible) QMetaObject::invokeMethod(&loop_end, [] { exit_app(); }, Qt::QueuedConnection);
        });

        // Some window managers resize a new window once more after showing it.
        const std::weak_ptr<QtWindow> weak = window;
        QTimer::singleShot(fullscreen_again_ms, quick, [weak, before = options.before_full_screen_again] {
            if (const auto w = weak.lock()) {
                if (before) before(*w);
                // A window closed in the meantime stays closed: showing it again would also
                // cancel the quit its close has asked for.
                QQuickWindow* q = main_window_get_window(*w);
                if (q != nullptr && q->isVisible()) q->showFullScreen();
            }
        });

        QTimer inbox_timer;
        inbox_timer.setInterval(inbox_poll_ms);
        QObject::connect(&inbox_timer, &QTimer::timeout, inbox_timer_action(weak, session));
        inbox_timer.start();

        // Claims that an interrupted poll left recorded are archived once the first frame is
        // drawn (or a moment after showing, should no frame come), a slice at a time between
        // frames: thousands of them would otherwise hold the window back.
        QTimer claims_timer;
        claims_timer.setInterval(claims_slice_pause_ms);
        std::optional<std::uint64_t> claims_from = 0;
        QObject::connect(&claims_timer, &QTimer::timeout, [&claims_timer, &claims_from, session] {
            claims_from = archive_recorded_claims(session->data_dir, session->state.events, now_unix_seconds(),
                                                  *claims_from, PollLimits{});
            if (!claims_from) claims_timer.stop();
        });
        bool claims_started = false;
        const auto start_claims = [&claims_timer, &claims_started] {
            if (claims_started) return;
            claims_started = true;
            claims_timer.start();
        };
        QObject::connect(quick, &QQuickWindow::frameSwapped, &claims_timer, start_claims,
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        QTimer::singleShot(claims_without_frame_ms, &claims_timer, start_claims);

        const auto on_stop = [&stop_signals] {
            stop_signals.drain();
            exit_app();
        };
        std::unique_ptr<QSocketNotifier> stop_notifier;
        if (stop_signals.fd() >= 0) {
            stop_notifier = std::make_unique<QSocketNotifier>(stop_signals.fd(), QSocketNotifier::Read);
            QObject::connect(stop_notifier.get(), &QSocketNotifier::activated, on_stop);
        }
#ifdef Q_OS_WIN
        // Windows hands an event instead of a descriptor: a socket notifier cannot wait on it.
        std::unique_ptr<QWinEventNotifier> stop_event;
        if (stop_signals.event() != nullptr) {
            stop_event = std::make_unique<QWinEventNotifier>(static_cast<HANDLE>(stop_signals.event()));
            QObject::connect(stop_event.get(), &QWinEventNotifier::activated, on_stop);
        }
        // At the end of the session Windows sends a GUI program's windows the end-of-session
        // message, on which the toolkit announces the quit and returns, and the process is
        // ended right after: the save at exit cannot wait for the loop to end.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [exit_save] { (void)(*exit_save)(); });
#endif

        if (options.after_show) options.after_show(*window);

        QGuiApplication::exec();
        inbox_timer.stop();
        if (QQuickWindow* q = main_window_get_window(*window)) q->hide();
    }

    // The window and its handlers are gone: nothing else can change the register now.
    // Once: when the user's request or Windows asked for it already, its outcome.
    const ExitOutcome outcome = (*exit_save)();
    if (!outcome.error) return std::nullopt;
    if (!outcome.beside.empty()) {
        return RunFailure{RunFailure::Kind::exit_saved_beside, exit_saved_beside_text(session->data_dir, outcome)};
    }
    return RunFailure{RunFailure::Kind::exit_save, *outcome.error};
}

std::string failure_line(const RunFailure& failure)
{
    switch (failure.kind) {
    case RunFailure::Kind::platform:
    case RunFailure::Kind::already_running:
    case RunFailure::Kind::no_private_folder:
        break;
    case RunFailure::Kind::exit_save:
        return "Velmora EU: modifiche non salvate all'uscita: " + failure.message;
    case RunFailure::Kind::exit_saved_beside:
        return "Velmora EU: " + failure.message;
    }
    return std::string(startup_failure_text) + ": " + failure.message;
}

bool shown_in_a_window(const RunFailure& failure)
{
    switch (failure.kind) {
    case RunFailure::Kind::already_running:
    case RunFailure::Kind::no_private_folder:
    case RunFailure::Kind::exit_saved_beside:
        return true;
    case RunFailure::Kind::platform:
    case RunFailure::Kind::exit_save:
        break;
    }
    return false;
}

int exit_code_for(const std::optional<RunFailure>& failure, std::ostream& err)
{
    if (!failure) return EXIT_SUCCESS;
    err << failure_line(*failure) << '\n';
    err.flush();
    return EXIT_FAILURE;
}

}  // namespace velmora::app
