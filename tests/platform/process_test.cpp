#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/programs.h"
#include "support/fake_programs.h"

namespace velmora::platform {
namespace {

using namespace std::chrono_literals;
using velmora::testing::read_file;
using velmora::testing::ScopedEnv;
using velmora::testing::TempDir;
using velmora::testing::wait_for_calls;
using velmora::testing::write_file;
using velmora::testing::write_opener;
using velmora::testing::write_recording_script;
using velmora::testing::write_script;

// Gone, or a zombie waiting for init: either way no longer running.
bool has_ended(pid_t pid)
{
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0;
}

bool ends_within_a_while(pid_t pid)
{
    for (int i = 0; i < 1000 && !has_ended(pid); ++i) std::this_thread::sleep_for(10ms);
    return has_ended(pid);
}

// The pid a script wrote into `file`, or 0 when it never did.
pid_t wait_for_pid_file(const std::filesystem::path& file)
{
    for (int i = 0; i < 1000 && !read_file(file).ends_with('\n'); ++i) std::this_thread::sleep_for(10ms);
    const std::string text = read_file(file);
    return text.ends_with('\n') ? static_cast<pid_t>(std::stol(text)) : 0;
}

class ProcessTest : public ::testing::Test {
protected:
    ProcessTest() { env.set("PATH", (temp / "bin").string()); std::filesystem::create_directories(temp / "bin"); }
    TempDir temp;
    ScopedEnv env;
};

TEST_F(ProcessTest, RunAndWaitGivesTheExitCode)
{
    const std::pair<std::string, int> cases[] = {{"exit 0\n", 0}, {"exit 3\n", 3}, {"kill -9 $$\n", 128 + 9}};
    for (const auto& [body, code] : cases) {
        write_script(temp / "bin" / "program", body);
        const auto run = run_and_wait("program", {}, 30s);
        ASSERT_TRUE(run) << run.error();
        EXPECT_FALSE(run.value().timed_out);
        EXPECT_EQ(run.value().exit_code, code) << body;
    }
}

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchanged)
{
    const std::vector<std::string> arguments = {"a b", "$HOME", "; touch pwned", "*", "\"q\" 'r'", "", "--x=y"};
    write_recording_script(temp / "bin" / "program", temp / "log");
    ASSERT_TRUE(run_and_wait("program", arguments, 30s));
    std::string expected;
    for (const auto& a : arguments) expected += a + "\n";
    EXPECT_EQ(read_file(temp / "log"), expected);
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    write_opener(temp / "bin" / "opener", temp / "calls");
    ASSERT_FALSE(start_detached("opener", arguments));
    EXPECT_THAT(wait_for_calls(temp / "calls", 1), ::testing::ElementsAre(expected));
}

TEST_F(ProcessTest, ProgramsThatCannotStart)
{
    write_file(temp / "bin" / "not-executable", "#!/bin/sh\n");
    write_script(temp / "bin" / "bad-interpreter", "");
    write_file(temp / "bin" / "bad-interpreter", "#!/nonexistent/sh\n");
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {"velmora-no-such-program", "No such file or directory (os error 2)"},
        {temp / "bin" / "missing", "No such file or directory (os error 2)"},
        {"not-executable", "No such file or directory (os error 2)"},  // not a program on PATH
        {temp / "bin" / "not-executable", "Permission denied (os error 13)"},
        {temp / "bin" / "bad-interpreter", "No such file or directory (os error 2)"},
    };
    for (const auto& [program, error] : cases) {
        const auto run = run_and_wait(program, {}, 30s);
        ASSERT_FALSE(run) << program;
        EXPECT_EQ(run.error(), error) << program;
        EXPECT_EQ(start_detached(program, {}), error) << program;
    }
}

TEST_F(ProcessTest, TimeLimitEndsTheProgramAndWhatItStarted)
{
    write_script(temp / "bin" / "hangs", "/bin/sleep 60 &\necho $! > '" + (temp / "helper.pid").string() +
                                             "'\nwait\n");
    const auto run = run_and_wait("hangs", {}, 2s);
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(run.value().timed_out);
    const pid_t helper = wait_for_pid_file(temp / "helper.pid");
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(ends_within_a_while(helper));
}

TEST_F(ProcessTest, DetachedProgramRunsOnAndLeavesNoChildToReap)
{
    write_script(temp / "bin" / "stays", "echo $$ > '" + (temp / "stays.pid").string() + "'\nexec /bin/sleep 60\n");
    ASSERT_FALSE(start_detached("stays", {}));
    const pid_t pid = wait_for_pid_file(temp / "stays.pid");
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(has_ended(pid));
    // Neither the program nor the process that started it is a child of ours.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    ::kill(pid, SIGKILL);
}

TEST_F(ProcessTest, ProgramsInTheCurrentFolderAreNeverFound)
{
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    write_script(temp / "planted", "exit 0\n");
    write_script(temp / "rel" / "planted", "exit 0\n");
    env.set("PATH", ":rel:.:" + (temp / "bin").string());
    EXPECT_EQ(find_on_path("planted"), std::nullopt);
    EXPECT_EQ(run_and_wait("planted", {}, 30s).error(), "No such file or directory (os error 2)");
    write_script(temp / "bin" / "planted", "exit 0\n");
    EXPECT_EQ(find_on_path("planted"), temp / "bin" / "planted");
    std::filesystem::current_path(previous);
}

TEST_F(ProcessTest, PdfBrowserOnPath)
{
    env.unset("ProgramFiles(x86)").unset("ProgramFiles");
    EXPECT_EQ(find_pdf_browser(), std::nullopt);
    write_file(temp / "bin" / "chromium", "not executable");
    EXPECT_EQ(find_pdf_browser(), std::nullopt);
    for (const char* name : {"microsoft-edge", "google-chrome", "chromium"}) {
        write_script(temp / "bin" / name, "exit 0\n");
        EXPECT_EQ(find_pdf_browser(), temp / "bin" / name);
    }
}

}  // namespace
}  // namespace velmora::platform
