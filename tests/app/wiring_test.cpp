// The handlers the shell installs, driven through a fake window without a display.

#include "app/wiring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "compliance/exports/links.h"
#include "compliance/register/register_file.h"
#include "support/fake_programs.h"
#include "support/fake_window.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using velmora::testing::FakeWindow;
using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;
using velmora::testing::wait_for_calls;
using velmora::testing::write_file;
using velmora::testing::write_opener;

// Fixture shared by every test here. Each test gets a temporary directory, a PATH holding only its
// bin folder, a fake window and a fresh Session. The handlers installed on the window receive both
// of these shared pointers.
class Wiring : public ::testing::Test {
protected:
    Wiring()
    {
        env.set("PATH", (temp / "bin").string());
        write_opener(temp / "bin" / "xdg-open", temp / "calls");
        // The data directory sits inside the temporary directory, so the inbox files and register
        // file the handlers read and write stay in the test's own folder.
        session->data_dir = temp / "data";
        session->rejected_summary = "Nessun file rifiutato.";
    }

    // Waits until `count` opener calls are recorded in temp/calls and returns them. opened(0) is
    // used to show that nothing was opened.
    std::vector<std::string> opened(std::size_t count) { return wait_for_calls(temp / "calls", count); }

    // Declared first, so the temporary directory is destroyed last, after the window and session
    // that point into it.
    TempDir temp;
    ScopedEnv env;
    std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
    std::shared_ptr<Session> session = std::make_shared<Session>();
};

// Every entry of the VELMORA_WINDOW_CALLBACKS list must have a non-empty handler after
// install_handlers. A callback added to the list without wiring fails here, with its own name as
// the message.
TEST_F(Wiring, EveryCallbackGetsAHandler)
{
    install_handlers(window, session);
// Each list entry expands to a check of window->NAME_handler, streaming NAME as the failure text.
// The args part of the entry is ignored.
#define EXPECT_HANDLER(name, args) EXPECT_TRUE(static_cast<bool>(window->name##_handler)) << #name;
    VELMORA_WINDOW_CALLBACKS(EXPECT_HANDLER)
#undef EXPECT_HANDLER
}

struct PageCase {
    std::int32_t from;
    std::int32_t to;
};

// Parameterised over PageCase, on top of the Wiring fixture.
class Navigation : public Wiring, public ::testing::WithParamInterface<PageCase> {};

// Whatever the source page (equal to the target, or the target negative), navigating sets the page
// exactly as given and hides the saved-file notice. The status text is left unchanged.
TEST_P(Navigation, ClosesTheSavedFilePanelAndSetsThePage)
{
    install_handlers(window, session);
    window->current_page_ = GetParam().from;
    window->saved_notice_visible_ = true;
    window->saved_notice_text_ = "File: x";
    window->status_text_ = "Report salvato sul computer.";
    window->invoke_navigate(GetParam().to);
    EXPECT_EQ(window->current_page_, GetParam().to);
    EXPECT_FALSE(window->saved_notice_visible_);
    EXPECT_EQ(window->status_text_, "Report salvato sul computer.");
}

INSTANTIATE_TEST_SUITE_P(Pages, Navigation,
                         ::testing::Values(PageCase{0, 4}, PageCase{2, 2}, PageCase{0, 8}, PageCase{1, 9},
                                           PageCase{3, -1}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so a
                             // negative page is spelled out. For example, PageCase{3, -1} becomes
                             // "from3tominus1".
                             const auto page = [](std::int32_t n) { return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n); };
                             return "from" + page(info.param.from) + "to" + page(info.param.to);
                         });

// Each of the nine open_* callbacks starts the opener once, and all of them share one status text.
// The recorded calls are sorted and compared with the sorted link_addresses table. This makes the
// order of calls irrelevant, but every table address must be opened exactly as often as it
// appears.
TEST_F(Wiring, EachLinkKeyOpensItsOwnAddress)
{
    install_handlers(window, session);
    window->invoke_open_ai_act();
    window->invoke_open_calendar();
    window->invoke_open_omnibus();
    window->invoke_open_transparency();
    window->invoke_open_checker();
    window->invoke_open_resources();
    window->invoke_open_code_signing();
    window->invoke_open_feedback();
    window->invoke_open_enterprise();
    EXPECT_EQ(window->status_text_, "Pagina aperta nel browser.");

    // Nine calls, one for each invoke above.
    std::vector<std::string> calls = opened(9);
    std::vector<std::string> expected;
    for (const LinkAddress& link : link_addresses) expected.push_back(std::string(link.address) + "\n");
    std::sort(calls.begin(), calls.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected);
}

// bind_link matches keys exactly. Upper case, empty, a trailing space, an extra letter and an
// underscore variant each leave every handler empty.
TEST_F(Wiring, UnknownLinkKeysInstallNothing)
{
    for (const char* key : {"AI-ACT", "", "ai-act ", "feedbacks", "code_signing"}) {
        bind_link(window, key, "https://example.invalid/" + std::string(key));
    }
#define EXPECT_NO_HANDLER(name, args) EXPECT_FALSE(static_cast<bool>(window->name##_handler)) << #name;
    VELMORA_WINDOW_CALLBACKS(EXPECT_NO_HANDLER)
#undef EXPECT_NO_HANDLER
}

// Binding the same key twice overwrites the first handler, so only the second address reaches the
// opener.
TEST_F(Wiring, BindingAKeyAgainReplacesItsHandler)
{
    bind_link(window, "checker", "https://example.invalid/first");
    bind_link(window, "checker", "https://example.invalid/second");
    window->invoke_open_checker();
    EXPECT_THAT(opened(1), ElementsAre("https://example.invalid/second\n"));
}

// Handlers copied out before the window is released must not keep it alive, and must do nothing
// afterwards. The checks below confirm there is no session change, no inbox event read or file
// consumed, no register written and nothing opened.
TEST_F(Wiring, HandlersHoldTheWindowWeaklyAndDoNothingOnceItIsGone)
{
    install_handlers(window, session);
    const auto navigate = window->navigate_handler;
    const auto answer = window->answer_handler;
    const auto finish = window->finish_check_handler;
    const auto restart = window->restart_check_handler;
    const auto toggle = window->switch_automatic_check_handler;
    const auto link = window->open_feedback_handler;
    const auto tick = inbox_timer_action(window, session);
    session->current_question = 3;
    session->current_report = "report";

    // The weak pointer expires on reset only if no handler still holds a strong reference to the
    // window.
    std::weak_ptr<FakeWindow> gone = window;
    window.reset();
    ASSERT_TRUE(gone.expired());  // no handler kept it alive

    navigate(2);
    answer(true);
    finish();
    restart();
    toggle();
    link();
    // Monitoring is switched on and an inbox file is written, so the tick would have real work to
    // do if it still acted without the window.
    session->state.settings.monitoring = true;
    write_file(session->data_dir / "inbox" / "evento.json", R"({"system":"S","affectsPerson":true})");
    tick();

    EXPECT_EQ(session->current_question, 3u);
    EXPECT_EQ(session->current_report, "report");
    EXPECT_TRUE(session->state.events.empty());
    EXPECT_TRUE(fs::exists(session->data_dir / "inbox" / "evento.json"));
    EXPECT_FALSE(fs::exists(register_path(session->data_dir)));
    EXPECT_THAT(opened(0), IsEmpty());
}

// The handlers hold the session strongly while the window lives. Releasing the window drops those
// references, leaving only the fixture's own.
TEST_F(Wiring, TheSessionIsReleasedWithTheWindow)
{
    install_handlers(window, session);
    EXPECT_GT(session.use_count(), 1);
    window.reset();
    EXPECT_EQ(session.use_count(), 1);
}

// All handlers and the inbox timer act on the one Session passed in. Answering moves
// current_question from 0 to 1 while the window shows question 2 (one-based), and going back
// returns it to 0.
TEST_F(Wiring, HandlersWorkOnTheSharedSession)
{
    install_handlers(window, session);
    window->invoke_answer(true);
    EXPECT_EQ(session->current_question, 1u);
    EXPECT_EQ(window->question_number_, 2);
    window->invoke_go_back();
    EXPECT_EQ(session->current_question, 0u);

    window->invoke_begin_questions();
    EXPECT_EQ(window->intro_message_, "Scegli dal menu che cosa fa principalmente il sistema.");

    window->invoke_switch_automatic_check();
    EXPECT_TRUE(session->state.settings.monitoring);
    EXPECT_TRUE(window->monitoring_active_);

    // The inbox timer works on the same Session while the automatic check is on.
    write_file(session->data_dir / "inbox" / "evento.json", R"({"system":"S","affectsPerson":true})");
    // inbox_timer_action returns a callable; calling it at once turns the single inbox file into
    // one stored event and updates the window's count.
    inbox_timer_action(window, session)();
    EXPECT_EQ(session->state.events.size(), 1u);
    EXPECT_EQ(window->event_count_, 1);
}

// No QGuiApplication exists here, so quit and exit_app must return without effect. SUCCEED only
// marks that the end was reached.
TEST_F(Wiring, QuitWithoutAPlatformDoesNothing)
{
    install_handlers(window, session);
    window->invoke_quit();
    exit_app();
    SUCCEED();
}

}  // namespace
}  // namespace velmora::app
