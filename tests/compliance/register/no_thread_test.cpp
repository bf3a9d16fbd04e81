// A user whose processes are at their limit (ulimit -u, a container's limit on tasks) gets no
// new thread: every save, and so every change, still reaches the register file.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "compliance/operations/inbox/inbox.h"
#include "compliance/operations/operation_check.h"
#include "compliance/register/register_file.h"
#include "support/fake_window.h"
#include "support/sessions.h"
#include "support/system_differences.h"
#include "support/test_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t now = 1785628800;

// Exit codes of the child, each a step that went wrong.
enum Step : int { done = 0, no_user = 10, thread_given = 11, check_on = 12, poll = 13, manual = 14, threw = 15 };

// As an ordinary user (root ignores the limit), with no process or thread left to start.
int without_threads()
{
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0) {
            return no_user;
        }
    }
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) return no_user;
    try {
        std::thread([] {}).join();
        return thread_given;
    } catch (const std::system_error&) {
    }
    return done;
}

// The automatic check switched on, a poll of one inbox file and a manual operation check,
// each saved as it happens.
int checks_without_threads(const fs::path& data_dir)
{
    if (const int failed = without_threads()) return failed;
    Session session;
    session.data_dir = data_dir;
    testing::FakeWindow window;
    toggle_automatic_check(&window, session);
    if (window.status_text_ != "Controllo automatico attivato: Velmora EU ora aspetta file dai progetti collegati.") {
        return check_on;
    }
    poll_inbox(&window, session, now);
    if (window.status_text_ != "1 operazioni verificate dalla cartella inbox.") {
        std::fprintf(stderr, "%s\n", window.status_text_.c_str());
        return poll;
    }
    window.op_system_ = "assistente-clienti";
    window.op_ai_interaction_ = true;
    check_operation(&window, session, now + 1);
    if (window.op_verdict_.empty() || session.state.events.size() != 2) return manual;
    return done;
}

TEST(NoThreadTest, EveryChangeIsSavedWhenNoThreadCanBeStarted)
{
    testing::TempDir temp;
    const fs::path data_dir = temp.path() / "data";
    ASSERT_FALSE(ensure_data_folders(data_dir));
    testing::write_file(data_dir / "inbox" / "op.json", R"({"system": "da-progetto", "disclosure": true})");
    testing::date_a_minute_ago(data_dir / "inbox" / "op.json");
    // Open to the ordinary user the child runs as, and the data folder that user's own: the
    // inbox's folders take the user's files only then.
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
        fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
        if (nobody != nullptr) {
            ASSERT_EQ(::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }
    fs::permissions(temp.path(), fs::perms::all, fs::perm_options::add);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Out of the child whatever happens: an exception would otherwise go on in the test's
        // own frames. The application would abort on it.
        int step = threw;
        try {
            step = checks_without_threads(data_dir);
        } catch (...) {
        }
        std::_Exit(step);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), no_user) << "no ordinary user to run as";
    ASSERT_NE(WEXITSTATUS(status), thread_given) << "the limit on processes is not in force";
    ASSERT_NE(WEXITSTATUS(status), threw) << "the refused thread ended the work";
    ASSERT_EQ(WEXITSTATUS(status), done);

    const AppState saved = testing::saved_register(data_dir);
    EXPECT_TRUE(saved.settings.monitoring);
    ASSERT_EQ(saved.events.size(), 2u);
    EXPECT_EQ(saved.events[0].input.system, "da-progetto");
    EXPECT_EQ(saved.events[0].sourceFile, "op.json");
    EXPECT_EQ(saved.events[1].input.system, "assistente-clienti");
    EXPECT_TRUE(fs::exists(data_dir / "inbox" / "processed" / "op.json"));
}

}  // namespace
}  // namespace velmora
