/*
 * Tests the platform process layer: running a program and waiting with a time limit, starting one
 * detached, finding programs on PATH, building the system handler commands and looking up a
 * browser for PDFs. Most tests use ProcessTest, which makes a bin folder in a temporary directory
 * and points PATH at it, so fake programs installed there are what the process functions find. A
 * fake program takes a text of steps, and the tests check what it did by reading the files it
 * writes, waiting for them when the program runs on its own. The differences between platforms sit
 * in three constants: the PATH separator, the not-found text and the code of a killed program.
 */
#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cerrno>
#include <thread>

#include "platform/os_error.h"
#include "platform/programs.h"
#include "support/fake_program.h"
#include "support/system_differences.h"

namespace velmora::platform {
namespace {

using namespace std::chrono_literals;
using velmora::testing::ends_within_a_while;
using velmora::testing::install_fake_program;
using velmora::testing::process_running;
using velmora::testing::program_file;
using velmora::testing::read_file;
using velmora::testing::ScopedEnv;
using velmora::testing::step_path;
using velmora::testing::TempDir;
using velmora::testing::wait_for_call_files;
using velmora::testing::wait_for_file;
using velmora::testing::write_file;

#ifdef _WIN32
// The separator builds PATH values by hand, and not_found is the exact error text expected from
// both run_and_wait and start_detached when no program can be located.
constexpr char path_separator = ';';
const std::string not_found = os_error_text(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
constexpr int killed_exit_code = 9;
#else
constexpr char path_separator = ':';
const std::string not_found = os_error_text(ENOENT);
// On POSIX a program ended by signal 9 is expected to be reported as 128 + 9 = 137, the shell's
// way of encoding death by a signal.
constexpr int killed_exit_code = 128 + 9;
#endif

class ProcessTest : public ::testing::Test {
protected:
    // PATH is replaced by the bin folder alone, so no program from the machine's real PATH can be
    // found by accident.
    ProcessTest()
    {
        std::filesystem::create_directories(bin);
        env.set("PATH", step_path(bin));
    }
    // Returns 0 unless the text ends with a newline: a file still being written, such as "12",
    // gives 0 and fails the caller's ASSERT_GT, while a complete "1234\n" gives 1234.
    unsigned long pid_in(const std::filesystem::path& file)
    {
        const std::string text = wait_for_file(file);
        return text.ends_with('\n') ? std::stoul(text) : 0;
    }
    TempDir temp;
    // Members are initialised in declaration order, so temp must come before bin, whose value is
    // built from it.
    std::filesystem::path bin = temp / "bin";
    ScopedEnv env;
};

TEST_F(ProcessTest, RunAndWaitGivesTheExitCode)
{
    // Empty steps end with 0, "exit 3" with 3 and "kill" with the killed code; the same name is
    // reinstalled on each pass, replacing the previous program.
    const std::pair<std::string, int> cases[] = {{"", 0}, {"exit 3\n", 3}, {"kill\n", killed_exit_code}};
    for (const auto& [steps, code] : cases) {
        install_fake_program(bin, "program", steps);
        const auto run = run_and_wait("program", {}, 30s);
        ASSERT_TRUE(run) << run.error();
        EXPECT_FALSE(run.value().timed_out);
        EXPECT_EQ(run.value().exit_code, code) << steps;
    }
}

// On Windows the arguments travel as one command line that the program splits again:
// spaces, quotes and backslashes before quotes must come back exactly.
TEST_F(ProcessTest, ArgumentsReachTheProgramUnchanged)
{
    const std::vector<std::string> arguments = {
        "a b", "$HOME", "; touch pwned", "*", "\"q\" 'r'", "", "--x=y", "back\\slash\\", "ends with \\",
        "\\\\\"", "tab\there", "a&b|c>d", "%PATH%", "Łukasz évento.json", "C:\\Program Files\\x"};
    install_fake_program(bin, "program", "args " + step_path(temp / "log") + "\n");
    ASSERT_TRUE(run_and_wait("program", arguments, 30s));
    std::string expected;
    // One line per argument, so the empty argument shows as an empty line and a dropped or split
    // argument shifts every line after it.
    for (const auto& a : arguments) expected += a + "\n";
    EXPECT_EQ(read_file(temp / "log"), expected);
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    install_fake_program(bin, "opener", "call " + step_path(temp / "calls") + "\n");
    std::filesystem::create_directories(temp / "calls");
    // start_detached yields an error only on failure, so an empty result means the program
    // started; the call does not wait for it, hence the wait for its call file.
    ASSERT_FALSE(start_detached("opener", arguments));
    EXPECT_THAT(wait_for_call_files(temp / "calls", 1), ::testing::ElementsAre(expected));
}

TEST_F(ProcessTest, ProgramsThatCannotStart)
{
    // This name lacks the form program_file gives, so a PATH lookup passes it over and reports not
    // found rather than a failure to run it.
    write_file(temp / "bin" / "not-a-program", "text\n");
    write_file(program_file(bin, "text-file"), "text\n");
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {"velmora-no-such-program", not_found},
        {program_file(bin, "missing"), not_found},
        {"not-a-program", not_found},  // not a program on PATH
        {program_file(bin, "text-file"), velmora::testing::not_a_program_text(program_file(bin, "text-file"))},
    };
    for (const auto& [program, error] : cases) {
        const auto run = run_and_wait(program, {}, 30s);
        ASSERT_FALSE(run) << program;
        EXPECT_EQ(run.error(), error) << program;
        // Both ways of starting a program must fail with the same text.
        EXPECT_EQ(start_detached(program, {}), error) << program;
    }
}

TEST_F(ProcessTest, TimeLimitEndsTheProgramAndWhatItStarted)
{
    // The fake program starts a helper, records its pid and then sleeps far beyond the 3 second
    // limit.
    install_fake_program(bin, "hangs", "child " + step_path(temp / "helper.pid") + "\nsleep 60000\n");
    const auto run = run_and_wait("hangs", {}, 3s);
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(run.value().timed_out);
    // The helper must end too, showing that the time limit stops the whole tree and not just the
    // program run directly.
    const unsigned long helper = pid_in(temp / "helper.pid");
    ASSERT_GT(helper, 0u);
    EXPECT_TRUE(ends_within_a_while(helper));
}

TEST_F(ProcessTest, DetachedProgramRunsOn)
{
    install_fake_program(bin, "stays", "pid " + step_path(temp / "stays.pid") + "\nsleep 60000\n");
    ASSERT_FALSE(start_detached("stays", {}));
    const unsigned long pid = pid_in(temp / "stays.pid");
    ASSERT_GT(pid, 0u);
    EXPECT_TRUE(process_running(pid));
#ifndef _WIN32
    // Neither the program nor the process that started it is a child of ours.
    errno = 0;
    // WNOHANG keeps the call from blocking; if any child remained it would return 0 or a pid
    // instead of -1 with ECHILD.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
#endif
    // The program would otherwise sleep on after the test ends.
    velmora::testing::end_process(pid);
}

#ifdef _WIN32
// A file this process opened with an inheritable handle (as the C runtime's own files are) and
// closed again is free at once: a program started meanwhile and still running holds nothing.
TEST_F(ProcessTest, StartedProgramsInheritNoHandle)
{
    const auto file = temp / "state.json";
    write_file(file, "register");
    const auto open_inheritable = [&] {
        // The third member asks for an inheritable handle, and share mode 0 lets no other open
        // succeed while it is held.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        return ::CreateFileW(file.c_str(), GENERIC_READ, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const struct {
        const char* label;
        bool detached;
    } cases[] = {{"detached", true}, {"waited for", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto pid_file = temp / (std::string(c.label) + ".pid");
        install_fake_program(bin, "stays", "pid " + step_path(pid_file) + "\nsleep 60000\n");
        HANDLE held = open_inheritable();
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread waiting;
        if (c.detached) {
            ASSERT_FALSE(start_detached("stays", {}));
        } else {
            // run_and_wait blocks until the program ends or 20 seconds pass, so it runs on its own
            // thread while the test checks the handle.
            waiting = std::thread([] { (void)run_and_wait("stays", {}, 20s); });
        }
        const unsigned long pid = pid_in(pid_file);
        ::CloseHandle(held);
        ASSERT_GT(pid, 0u);
        ASSERT_TRUE(process_running(pid));
        // No sharing at all: fails with a sharing violation while any process holds the file.
        HANDLE again = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(again, INVALID_HANDLE_VALUE) << ::GetLastError();
        if (again != INVALID_HANDLE_VALUE) ::CloseHandle(again);
        // Ending the program lets run_and_wait return at once, so the join does not wait out the
        // 20 seconds.
        velmora::testing::end_process(pid);
        if (waiting.joinable()) waiting.join();
    }
}
#endif

TEST_F(ProcessTest, ProgramsInTheCurrentFolderAreNeverFound)
{
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    install_fake_program(temp.path(), "planted");
    install_fake_program(temp / "rel", "planted");
    // On POSIX this gives ":rel:.:<bin>", an empty entry, a relative one and "." before the
    // absolute bin; only bin may be searched.
    env.set("PATH", std::string(1, path_separator) + "rel" + path_separator + "." + path_separator + step_path(bin));
    EXPECT_EQ(find_on_path("planted"), std::nullopt);
    // Running by name uses the same lookup, so it fails with the not-found text rather than
    // running the planted copy.
    EXPECT_EQ(run_and_wait("planted", {}, 30s).error(), not_found);
    install_fake_program(bin, "planted");
    EXPECT_EQ(find_on_path("planted"), program_file(bin, "planted"));
    // Restored by hand so later tests do not run inside the temporary folder.
    std::filesystem::current_path(previous);
}

TEST_F(ProcessTest, FirstAbsolutePathEntryHoldingTheProgramWins)
{
    const auto first = temp / "first";
    const auto second = temp / "second";
    std::filesystem::create_directories(first);
    install_fake_program(second, "tool");
    // A missing folder and an empty one come before second, so the lookup must skip both to find
    // the tool.
    env.set("PATH", step_path(temp / "nowhere") + path_separator + step_path(first) + path_separator + step_path(second));
    EXPECT_EQ(find_on_path("tool"), program_file(second, "tool"));
    install_fake_program(first, "tool");
    // Once first also holds the tool, the earlier entry wins.
    EXPECT_EQ(find_on_path("tool"), program_file(first, "tool"));
}

#ifdef _WIN32
// PATHEXT names the extensions tried, in its order; batch files never count, as the system
// would run them through the command interpreter.
TEST_F(ProcessTest, ProgramExtensionsComeFromPathextWithoutBatchFiles)
{
    write_file(bin / "tool.bat", "@echo off\n");
    write_file(bin / "tool.cmd", "@echo off\n");
    install_fake_program(bin, "tool");
    install_fake_program(bin, "other");
    // other exists only as .com, so it is found only when PATHEXT lists .COM.
    std::filesystem::rename(bin / "other.exe", bin / "other.com");
    const struct {
        const char* pathext;
        const char* name;
        std::optional<std::filesystem::path> found;
    } cases[] = {
        {".BAT;.CMD;.EXE", "tool", bin / "tool.exe"},
        {".EXE", "tool.exe", bin / "tool.exe"},
        {".BAT", "tool", std::nullopt},
        {".BAT", "tool.bat", std::nullopt},
        {".COM;.EXE", "other", bin / "other.com"},
        {".EXE", "other", std::nullopt},
    };
    for (const auto& c : cases) {
        env.set("PATHEXT", c.pathext);
        EXPECT_EQ(find_on_path(c.name), c.found) << c.pathext << " " << c.name;
    }
}
#endif

// The address and the folder go last and unchanged; on Windows the address follows the
// handler's entry point, and both programs are the system's own, from the Windows folder:
// never one a folder of PATH holds, and found with no PATH at all.
TEST(SystemHandlers, ProgramsAndArguments)
{
    // The space, quotes and ampersand must pass unchanged as a single argument.
    const std::string address = "https://example.invalid/a b?c=\"d\"&e";
    const auto folder = velmora::testing::u8path("Fascicoli") / velmora::testing::u8path("àè 1");
    TempDir temp;
    ScopedEnv env;
    // Programs with the handler names are planted on PATH to show the lookup never takes them.
    install_fake_program(temp / "bin", "explorer");
    install_fake_program(temp / "bin", "rundll32");
    env.set("PATH", step_path(temp / "bin"));
    const auto url = url_handler_command(address);
    const auto files = file_manager_command(folder);
#ifdef _WIN32
    wchar_t windows_folder[MAX_PATH + 1];
    // n counts the characters without the terminator, so the string has no trailing null.
    const UINT n = ::GetSystemWindowsDirectoryW(windows_folder, MAX_PATH + 1);
    ASSERT_GT(n, 0u);
    const std::filesystem::path windows(std::wstring(windows_folder, n));
    EXPECT_EQ(url.program, windows / "System32" / "rundll32.exe");
    EXPECT_THAT(url.arguments, ::testing::ElementsAre("url.dll,FileProtocolHandler", address));
    EXPECT_EQ(files.program, windows / "explorer.exe");
    EXPECT_THAT(files.arguments, ::testing::ElementsAre("Fascicoli\\àè 1"));
    EXPECT_TRUE(std::filesystem::is_regular_file(url.program)) << url.program;
    EXPECT_TRUE(std::filesystem::is_regular_file(files.program)) << files.program;
    // SystemRoot names the Windows folder when it is a full path; a relative one is passed over.
    env.unset("PATH").set("SystemRoot", step_path(temp / "Windows"));
    EXPECT_EQ(url_handler_command(address).program, temp / "Windows" / "System32" / "rundll32.exe");
    EXPECT_EQ(file_manager_command(folder).program, temp / "Windows" / "explorer.exe");
    // A relative SystemRoot falls back to the folder the system reports.
    env.set("SystemRoot", "bin");
    EXPECT_EQ(file_manager_command(folder).program, windows / "explorer.exe");
#else
    // On POSIX both commands run xdg-open by name, with the item as its only argument.
    EXPECT_EQ(url.program, "xdg-open");
    EXPECT_THAT(url.arguments, ::testing::ElementsAre(address));
    EXPECT_EQ(files.program, "xdg-open");
    EXPECT_THAT(files.arguments, ::testing::ElementsAre("Fascicoli/àè 1"));
#endif
}

// Edge under ProgramFiles(x86), then under ProgramFiles; where the system has no Edge, a
// browser on PATH, which Windows never takes.
TEST_F(ProcessTest, PdfBrowserLookupOrder)
{
    const auto x86 = temp / "Programmi x86";
    const auto plain = temp / "Programmi";
    const auto edge_in = [](const std::filesystem::path& root) { return root / "Microsoft/Edge/Application/msedge.exe"; };
    env.set("ProgramFiles(x86)", step_path(x86)).set("ProgramFiles", step_path(plain));
    EXPECT_EQ(find_pdf_browser(), std::nullopt);
    install_fake_program(bin, "chromium");
    // Only POSIX looks for a browser on PATH; on Windows the chromium on PATH is never taken.
    EXPECT_EQ(find_pdf_browser(), velmora::testing::posix_system ? std::optional(program_file(bin, "chromium")) : std::nullopt);
    // A folder where Edge would be is no browser.
    std::filesystem::create_directories(edge_in(plain));
    EXPECT_EQ(find_pdf_browser(), velmora::testing::posix_system ? std::optional(program_file(bin, "chromium")) : std::nullopt);
    std::filesystem::remove(edge_in(plain));
    // The folder is replaced by an empty file, which does count as Edge.
    write_file(edge_in(plain), "");
    EXPECT_EQ(find_pdf_browser(), edge_in(plain));
    write_file(edge_in(x86), "");
    // The ProgramFiles(x86) copy is preferred over the ProgramFiles one.
    EXPECT_EQ(find_pdf_browser(), edge_in(x86));
    env.unset("ProgramFiles(x86)");
    // Without the variable the x86 copy is invisible and the plain one is found again.
    EXPECT_EQ(find_pdf_browser(), edge_in(plain));
}

TEST_F(ProcessTest, PdfBrowsersOnPath)
{
    // With both variables unset no Edge install can be found, leaving only PATH.
    env.unset("ProgramFiles(x86)").unset("ProgramFiles");
    // A file named chromium that is not a program, and one with an extra extension, must both be
    // passed over.
    write_file(temp / "bin" / "chromium", "not a program");
    write_file(temp / "bin" / "chromium.txt", "not a program");
    EXPECT_EQ(find_pdf_browser(), std::nullopt);
    // Each install must change the result to the new name, so with several present google-chrome
    // is preferred over microsoft-edge and chromium over both.
    for (const char* name : {"microsoft-edge", "google-chrome", "chromium"}) {
        install_fake_program(bin, name);
        if (velmora::testing::posix_system) {
            EXPECT_EQ(find_pdf_browser(), program_file(bin, name));
        } else {
            EXPECT_EQ(find_pdf_browser(), std::nullopt) << name;
        }
    }
}

}  // namespace
}  // namespace velmora::platform
