/*
 * Builds the handlers that the window's callbacks run, and installs them. Every handler holds the
 * window weakly, through window_handler or session_handler, so a call that arrives after the
 * window is gone does nothing. Handlers that need the Session also hold a shared pointer to it,
 * which keeps it alive for as long as the handler exists. install_handlers sets the named
 * callbacks first and then binds each entry of link_addresses through bind_link, which finds the
 * matching Window setter in link_callbacks. inbox_timer_action builds the same kind of handler for
 * the timer.
 */
#include "app/wiring.h"

#include <QCoreApplication>

#include <utility>

#include "compliance/exports/evidence_folder.h"
#include "compliance/exports/exports.h"
#include "compliance/guided/guided_check.h"
#include "compliance/operations/inbox/inbox.h"
#include "compliance/exports/links.h"
#include "compliance/operations/monitoring_export.h"
#include "compliance/operations/operation_check.h"
#include "compliance/exports/print_page.h"
#include "compliance/exports/web_links.h"

namespace velmora::app {

namespace {

using WeakWindow = std::weak_ptr<Window>;
using SharedSession = std::shared_ptr<Session>;

// A handler that holds the window only: the body runs with the window while it exists.
template <class Body>
auto window_handler(WeakWindow weak, Body body)
{
    // The lambda accepts whatever arguments the callback passes (the page number of on_navigate,
    // the bool of on_answer) and forwards them after the window pointer. The weak pointer is
    // locked once per call, so the window stays alive until the body returns.
    return [weak = std::move(weak), body](auto... args) {
        if (const std::shared_ptr<Window> window = weak.lock()) body(window.get(), args...);
    };
}

// A handler that also holds the Session. Everything runs on the one GUI thread and every
// body runs to completion, so the body's use of the Session never overlaps another's.
template <class Body>
auto session_handler(WeakWindow weak, SharedSession session, Body body)
{
    // The Session is captured by shared pointer, so it outlives the window for as long as any
    // installed handler lives. The body still runs only while the window exists.
    return [weak = std::move(weak), session = std::move(session), body](auto... args) {
        if (const std::shared_ptr<Window> window = weak.lock()) body(window.get(), *session, args...);
    };
}

// The link keys and the callbacks they name.
using LinkSetter = void (Window::*)(std::function<void()>);
// Pairs a link key with a pointer to the Window member function that installs that link's
// callback.
struct LinkCallback {
    std::string_view key;
    LinkSetter install;
};
// bind_link compares keys exactly against this table. A key listed in link_addresses but absent
// here is ignored, so a new link needs both an entry here and a setter on Window.
constexpr LinkCallback link_callbacks[] = {
    {"ai-act", &Window::on_open_ai_act},
    {"calendar", &Window::on_open_calendar},
    {"omnibus", &Window::on_open_omnibus},
    {"transparency", &Window::on_open_transparency},
    {"checker", &Window::on_open_checker},
    {"resources", &Window::on_open_resources},
    {"code-signing", &Window::on_open_code_signing},
    {"feedback", &Window::on_open_feedback},
    {"enterprise", &Window::on_open_enterprise},
};

}  // namespace

void go_to_page(Window* window, std::int32_t page)
{
    if (window == nullptr) return;
    // The saved-file notice is hidden before the page changes, so it never shows on the new page.
    window->set_saved_notice_visible(false);
    window->set_current_page(page);
}

void exit_app()
{
    // Without a platform there is no loop to end.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::quit();
}

void bind_link(const std::shared_ptr<Window>& window, std::string_view key, std::string address)
{
    if (!window) return;
    // Linear scan of the nine entries. Only the first entry with a matching key is used, because
    // the loop returns after installing it.
    for (const LinkCallback& link : link_callbacks) {
        if (link.key != key) continue;
        ((*window).*link.install)(window_handler(window, [address = std::move(address)](Window* w) {
            open_link(w, address);
        }));
        return;
    }
}

void install_handlers(const std::shared_ptr<Window>& window, const std::shared_ptr<Session>& session)
{
    if (!window) return;
    Window& w = *window;
    // A single weak pointer is copied into every handler. A handler that held the window strongly,
    // while stored by that same window, would keep it alive through itself.
    const WeakWindow weak = window;

    w.on_navigate(window_handler(weak, [](Window* win, std::int32_t page) { go_to_page(win, page); }));
    // Needs neither window nor Session, so it captures nothing.
    w.on_quit([] { exit_app(); });
    w.on_begin_questions(window_handler(weak, [](Window* win) { start_guided_check(win); }));
    w.on_answer(session_handler(weak, session, [](Window* win, Session& s, bool yes) { answer_question(win, s, yes); }));
    w.on_go_back(session_handler(weak, session, [](Window* win, Session& s) { previous_question(win, s); }));
    w.on_restart_check(session_handler(weak, session, [](Window* win, Session& s) { reset_guided_check(win, s); }));
    w.on_finish_check(session_handler(weak, session, [](Window* win, Session& s) { compute_and_save(win, s); }));
    w.on_edit_answers(window_handler(weak, [](Window* win) { correct_answers(win); }));
    w.on_save_txt(session_handler(weak, session, [](Window* win, Session& s) { export_report_txt(win, s); }));
    w.on_save_rtf(session_handler(weak, session, [](Window* win, Session& s) { export_report_rtf(win, s); }));
    w.on_save_pdf(session_handler(weak, session, [](Window* win, Session& s) { export_report_pdf(win, s); }));
    w.on_make_evidence_folder(
        session_handler(weak, session, [](Window* win, Session& s) { create_evidence_folder(win, s); }));
    w.on_show_evidence_folder(
        session_handler(weak, session, [](Window* win, Session& s) { open_evidence_folder(win, s); }));
    w.on_get_operation_result(session_handler(weak, session, [](Window* win, Session& s) { check_operation(win, s); }));
    w.on_save_monitoring_report(
        session_handler(weak, session, [](Window* win, Session& s) { export_monitoring_report(win, s); }));
    w.on_switch_automatic_check(
        session_handler(weak, session, [](Window* win, Session& s) { toggle_automatic_check(win, s); }));
    w.on_prepare_linking(session_handler(weak, session, [](Window* win, Session& s) { export_linking_kit(win, s); }));
    w.on_save_register(session_handler(weak, session, [](Window* win, Session& s) { export_register(win, s); }));

    // Links are bound after the callbacks above. Each bind_link call replaces any earlier handler
    // for its key.
    for (const LinkAddress& link : link_addresses) bind_link(window, link.key, std::string(link.address));
}

std::function<void()> inbox_timer_action(std::weak_ptr<Window> window, std::shared_ptr<Session> session)
{
    // Once the window is gone each timer tick does nothing, but the Session stays alive for as
    // long as the timer keeps this function.
    return session_handler(std::move(window), std::move(session), [](Window* win, Session& s) { poll_inbox(win, s); });
}

}  // namespace velmora::app
