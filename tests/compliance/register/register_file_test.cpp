/*
 * Checks how the register is kept on disk: making the data folders, writing through a temporary
 * file that is flushed, renamed over the target and then has its folder flushed, telling the load
 * outcomes apart, moving an unreadable or unread file aside, choosing the data folder from the
 * environment, and the wording of the error messages. A test calls load_register, copies the
 * outcome into a Session with session_after, and then calls save_state with that session, which
 * moves the old file aside before it writes. Failures are forced in three ways: by placing folders
 * or links where files go, by lowering the process file size limit, and through WriteStepProbe,
 * which is asked at each write step and can return an error for that step. Expected OS texts come
 * from system_error_text, which picks the POSIX or the Windows code.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "compliance/operations/operation_check.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "support/fake_window.h"
#include "support/sample_registers.h"
#include "support/system_differences.h"
#include "support/test_files.h"
#include "support/write_step_probe.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::register_with_project;
using testing::write_file;

using testing::names_in;

// The session start-up makes over `data` from `load`.
Session session_after(const fs::path& data, const RegisterLoad& load)
{
    Session session;
    session.data_dir = data;
    // The later saves test only this flag and the seen value. An unreadable or unread load has to
    // set the flag so that save_state(session) moves the existing state.json aside rather than
    // overwriting it.
    session.keep_register_aside = load.keep_file_aside;
    session.register_seen = load.seen;
    return session;
}

// Each test gets a fresh temporary root. `data` is only a path under it, so save tests also check
// that the folders get created, and tests that need the folder create it themselves.
class RegisterFile : public ::testing::Test {
protected:
    testing::TempDir temp;
    fs::path root = temp.path();
    fs::path data = root / "data";
};

TEST_F(RegisterFile, SaveCreatesTheFoldersAndWritesTheRegisterText)
{
    const AppState state = register_with_project("Chatbot");
    ASSERT_EQ(save_state(data, state), std::nullopt);
    // A first save leaves exactly the inbox folder, with its processed and rejected subfolders,
    // and state.json. The listings are compared as ordered lists.
    EXPECT_EQ(names_in(data), (std::vector<std::string>{"inbox", "state.json"}));
    EXPECT_EQ(names_in(data / "inbox"), (std::vector<std::string>{"processed", "rejected"}));
    EXPECT_EQ(read_file(data / "state.json"), serialize_state(state));
    if (testing::posix_system) {
        // On POSIX the data folder is made owner-only: read, write and enter for the owner, and no
        // bits for group or others.
        EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    }

    // Existing folders are no failure, and nothing else changes.
    EXPECT_EQ(ensure_data_folders(data), std::nullopt);
    EXPECT_EQ(names_in(data), (std::vector<std::string>{"inbox", "state.json"}));
}

TEST_F(RegisterFile, FolderFailureNamesTheFolderAndStopsThere)
{
    fs::create_directories(data);
    // A regular file named inbox blocks the folder. The message names that path and carries the OS
    // text for an entry that already exists.
    write_file(data / "inbox", "not a folder");
    const std::string expected = "impossibile creare " + platform::display_path(data / "inbox") + ": " +
                                 testing::system_error_text(EEXIST, 183 /* ERROR_ALREADY_EXISTS */);
    EXPECT_EQ(ensure_data_folders(data), expected);
    // Creation stops at the first failure, so processed, rejected and state.json are never made.
    EXPECT_EQ(names_in(data), std::vector<std::string>{"inbox"});

    const AppState state = default_state();
    // save_state makes the folders first and hands back their error as it is, without writing the
    // register.
    EXPECT_EQ(save_state(data, state), expected);
    EXPECT_FALSE(fs::exists(data / "state.json"));
}

TEST(TemporaryPath, ReplacesTheLastExtensionWithTmp)
{
    // Only the last extension is replaced. A name without one gets ".tmp" appended, and a name
    // that starts with a dot counts as having no extension, the same split
    // std::filesystem::path::extension makes.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/state.json", "/d/state.tmp"},
        {"/d/report.txt", "/d/report.tmp"},
        {"/d/LEGGIMI", "/d/LEGGIMI.tmp"},
        {"/d/a.tar.gz", "/d/a.tar.tmp"},
        {"/d/.profile", "/d/.profile.tmp"},
    };
    for (const auto& [target, temporary] : cases) EXPECT_EQ(temporary_path(target), fs::path(temporary)) << target;
}

TEST_F(RegisterFile, FailedRenameLeavesTheTargetAndTheTemporaryFile)
{
    // A non-empty folder at the target's name makes the final rename fail: EISDIR on POSIX, access
    // denied on Windows. The new text has already reached state.tmp by then.
    fs::create_directories(data / "state.json");
    write_file(data / "state.json" / "kept", "old");
    const std::string text = serialize_state(register_with_project("nuovo"));
    EXPECT_EQ(write_atomic(data / "state.json", text),
              "impossibile finalizzare " + platform::display_path(data / "state.json") + ": " +
                  testing::system_error_text(EISDIR, 5 /* ERROR_ACCESS_DENIED */));
    EXPECT_EQ(read_file(data / "state.json" / "kept"), "old");
    // The failed rename leaves the temporary file holding the whole new text, and the folder at
    // the target keeps its content.
    EXPECT_EQ(read_file(data / "state.tmp"), text);

    // Once the cause is gone the next save succeeds and leaves no temporary file.
    fs::remove_all(data / "state.json");
    const AppState later = register_with_project("dopo");
    EXPECT_EQ(save_state(data, later), std::nullopt);
    EXPECT_EQ(read_file(data / "state.json"), serialize_state(later));
    EXPECT_FALSE(fs::exists(data / "state.tmp"));
}

// A register of many pieces, one record larger than a piece among them: the file holds exactly
// the register text and reads back as the same register; a write that fails part-way leaves
// the last saved file, and the next save writes the whole text again.
AppState large_register()
{
    // Sizes chosen so the text passes 8 MiB: 900 assessments with reports of at least 8000 bytes
    // each, one report grown past 700 KiB, and 3000 identical events.
    AppState state = register_with_project("Chatbot");
    // The line mixes a quote, a backslash, a tab, non-ASCII text and a control byte, so escaping
    // happens throughout the text and across piece boundaries.
    std::string line = "riga \"citata\" con \\ e \t, SÌ · — \x01 fine\n";
    for (int i = 0; i < 900; ++i) {
        Assessment check;
        check.assessmentId = "VEU-" + std::to_string(i);
        // Answer keys cycle through 40 names, and their values alternate between true and false by
        // index parity.
        check.answers["domanda_" + std::to_string(i % 40)] = i % 2 == 0;
        for (std::size_t n = 0; check.report.size() < 8000; ++n) check.report += line;
        state.assessments.push_back(std::move(check));
    }
    while (state.assessments[450].report.size() < 700 * 1024) state.assessments[450].report += line;
    state.events.resize(3000, EventRecord{1785628800, "op.json", {"Sistema", true, std::nullopt}});
    return state;
}

TEST_F(RegisterFile, LargeRegisterIsWrittenWholeAndReadBack)
{
    const AppState state = large_register();
    const std::string text = serialize_state(state);
    // 8u << 20 is 8 MiB, so the text is too large to be written in one piece.
    ASSERT_GT(text.size(), 8u << 20);

    ASSERT_EQ(save_state(data, state), std::nullopt);
    // EXPECT_TRUE with == keeps a failure from printing megabytes of text, which EXPECT_EQ would
    // do with both values.
    EXPECT_TRUE(read_file(data / "state.json") == text);
    const RegisterLoad load = load_register(data);
    EXPECT_EQ(load.which, RegisterLoadCase::loaded);
    EXPECT_TRUE(load.state == state);
}

TEST_F(RegisterFile, LargeRegisterStoppedPartWayLeavesTheOldFile)
{
    SKIP_ON_WINDOWS("no per-process file size limit to make a write fail part-way");
#ifndef _WIN32
    const AppState state = large_register();
    const std::string text = serialize_state(state);
    ASSERT_EQ(save_state(data, state), std::nullopt);

    struct rlimit saved {};
    // The soft RLIMIT_FSIZE is lowered to 3 MiB so writing the text of over 8 MiB fails part-way.
    // SIGXFSZ is ignored so the write returns an error instead of the signal's default action
    // ending the process.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 3u << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    AppState changed = state;
    changed.projects.push_back({"Altro", 1785628801});
    const MaybeError error = save_state(data, changed);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    // The write error names the temporary file in its plain string form and carries the OS text
    // for a file that is too large.
    EXPECT_EQ(error, "impossibile scrivere " + (data / "state.tmp").string() + ": File too large (os error 27)");
    // state.json still holds the earlier full save, because the target is only replaced after the
    // temporary file is complete.
    EXPECT_TRUE(read_file(data / "state.json") == text);

    // With the limit back, the same changed register saves whole over the partial temporary file.
    ASSERT_EQ(save_state(data, changed), std::nullopt);
    EXPECT_TRUE(read_file(data / "state.json") == serialize_state(changed));
#endif
}

TEST_F(RegisterFile, WriteFailuresNameTheTemporaryFile)
{
    fs::create_directories(data);
    write_file(data / "state.json", "old");

    // A folder in the temporary file's place cannot be made anew.
    fs::create_directories(data / "state.tmp" / "x");
    EXPECT_EQ(write_atomic(data / "state.json", "new"), "impossibile creare " + platform::display_path(data / "state.tmp") +
                                                             ": " + testing::system_error_text(EISDIR, 5 /* ERROR_ACCESS_DENIED */));
    // The blocking folder is removed before the target is read back.
    fs::remove_all(data / "state.tmp");
    EXPECT_EQ(read_file(data / "state.json"), "old");
}

TEST_F(RegisterFile, WriteStoppedPartWayNamesTheTemporaryFile)
{
    SKIP_ON_WINDOWS("no per-process file size limit to make a write fail part-way");
#ifndef _WIN32
    fs::create_directories(data);
    write_file(data / "state.json", "old");

    // A file size limit stops the write after a partial one.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // A 10-byte limit against a 100-byte write: the temporary file keeps exactly the first 10
    // bytes, which shows the write stopped part-way and the partial file was left.
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const MaybeError error = write_atomic(data / "state.json", std::string(100, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(error, "impossibile scrivere " + (data / "state.tmp").string() + ": File too large (os error 27)");
    EXPECT_EQ(read_file(data / "state.json"), "old");
    EXPECT_EQ(read_file(data / "state.tmp"), std::string(10, 'x'));
#endif
}

TEST_F(RegisterFile, PlantedLinkAtTheTemporaryNameIsNotFollowed)
{
    SKIP_ON_WINDOWS("symbolic links need a privilege that a plain user lacks");
    fs::create_directories(data);
    write_file(root / "victim", "untouched");
    // A symbolic link and a hard link sit at the temporary names and both point at victim. The
    // writes must make new files rather than write through either link.
    fs::create_symlink(root / "victim", data / "report.tmp");
    fs::create_hard_link(root / "victim", data / "other.tmp");
    EXPECT_EQ(write_atomic(data / "report.txt", "contenuto"), std::nullopt);
    EXPECT_EQ(write_atomic(data / "other.txt", "altro"), std::nullopt);
    EXPECT_EQ(read_file(root / "victim"), "untouched");
    EXPECT_EQ(read_file(data / "report.txt"), "contenuto");
    EXPECT_EQ(read_file(data / "other.txt"), "altro");
    // The temporary name is gone after a successful write, so the planted symbolic link itself no
    // longer exists.
    EXPECT_FALSE(fs::exists(data / "report.tmp"));
}

using testing::WriteStepProbe;

TEST_F(RegisterFile, FailedFlushIsReportedAndLeavesTheOldFileWhole)
{
    const std::error_code io_error = std::make_error_code(std::errc::io_error);
    const std::string expected = "impossibile sincronizzare " + platform::display_path(data / "state.tmp") + ": " +
                                 platform::os_error_text(io_error);
    const AppState old_state = register_with_project("vecchio");
    const AppState large = large_register();
    // The same flush failure is tried on a small write_atomic and on a save of the large register,
    // which is written in many pieces.
    const std::pair<const char*, std::function<MaybeError()>> writes[] = {
        {"write_atomic", [&] { return write_atomic(data / "state.json", "nuovo"); }},
        {"save_state of a register of many pieces", [&] { return save_state(data, large); }},
    };
    for (const auto& [label, write] : writes) {
        SCOPED_TRACE(label);
        // Each round first saves old_state, so the check at the end compares against a known file.
        ASSERT_EQ(save_state(data, old_state), std::nullopt);
        MaybeError error;
        {
            // The probe only lives in this block, so the next round's save_state(old_state) runs
            // without the forced failure.
            const WriteStepProbe fail_flush([&](platform::WriteStep step) {
                return step == platform::WriteStep::flush ? io_error : std::error_code();
            });
            error = write();
        }
        // The flush failure is reported as a sync error on state.tmp, with the OS text of the
        // error the probe returned.
        EXPECT_EQ(error, expected);
        EXPECT_EQ(read_file(data / "state.json"), serialize_state(old_state));
    }
}

// The content is on the disk before it takes the target's name, and the name is on the disk
// before the write counts as done.
TEST_F(RegisterFile, FlushThenReplaceThenFolderFlush)
{
    fs::create_directories(data);
    write_file(data / "state.json", "old");
    const std::string text = serialize_state(large_register());
    // One record per step the probe sees: the step, the target's content at that moment, and
    // whether state.tmp exists.
    struct Seen {
        platform::WriteStep step;
        std::string target;
        bool temporary_there;
    };
    std::vector<Seen> seen;
    {
        // The callback sees the files as they are just before each step. At the replace step the
        // target is still old and the temporary file is still there.
        const WriteStepProbe record([&](platform::WriteStep step) {
            const std::string target = read_file(data / "state.json");
            // The target is stored as "new" when it equals the written text, so megabytes are not
            // copied for each step.
            seen.push_back({step, target == text ? "new" : target, fs::exists(data / "state.tmp")});
            return std::error_code();
        });
        ASSERT_EQ(write_atomic(data / "state.json", text), std::nullopt);
    }
    std::vector<platform::WriteStep> steps;
    for (const Seen& s : seen) steps.push_back(s.step);
    using platform::WriteStep;
    // Windows writes the rename through to the disk as it makes it.
    const std::vector<WriteStep> expected = testing::posix_system
                                                ? std::vector{WriteStep::flush, WriteStep::replace, WriteStep::flush_folder}
                                                : std::vector{WriteStep::flush, WriteStep::replace};
    ASSERT_EQ(steps, expected);
    // At the flush and the replace steps the old content is still in place.
    EXPECT_EQ(seen[0].target, "old");
    EXPECT_EQ(seen[1].target, "old");
    EXPECT_TRUE(seen[1].temporary_there);
    if (testing::posix_system) {
        // By the folder flush the rename has happened: the target holds the new text and the
        // temporary name is gone.
        EXPECT_EQ(seen[2].target, "new");
        EXPECT_FALSE(seen[2].temporary_there);
    }
    EXPECT_TRUE(read_file(data / "state.json") == text);
}

TEST_F(RegisterFile, LoadTellsMissingLoadedAndUnreadableApart)
{
    fs::create_directories(data);
    RegisterLoad load = load_register(data);
    EXPECT_EQ(load.which, RegisterLoadCase::missing);
    // A missing file gives default_state and an empty detail, and it is not counted as unreadable.
    EXPECT_EQ(load.state, default_state());
    EXPECT_EQ(load.detail, "");

    AppState stored = register_with_project("Chatbot");
    // Non-default version and monitoring values show that the stored values win over the defaults.
    stored.version = 2;
    stored.settings.monitoring = true;
    write_file(data / "state.json", serialize_state(stored));
    load = load_register(data);
    EXPECT_EQ(load.which, RegisterLoadCase::loaded);
    EXPECT_EQ(load.state, stored);
    EXPECT_EQ(load.detail, "");

    // Each unreadable text gives the reader's own message after the "stato locale non leggibile: "
    // prefix. An empty file ends at column 0.
    const std::pair<std::string, std::string> unreadable[] = {
        {"\xEF\xBB\xBF{}", "stato locale non leggibile: expected value at line 1 column 1"},
        {"{\"projects\": [\"\xC0\"]}", "stato locale non leggibile: stream did not contain valid UTF-8"},
        {"", "stato locale non leggibile: EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& [text, detail] : unreadable) {
        write_file(data / "state.json", text);
        load = load_register(data);
        EXPECT_EQ(load.which, RegisterLoadCase::unreadable);
        EXPECT_EQ(load.state, default_state());
        EXPECT_EQ(load.detail, detail);
    }
    fs::remove(data / "state.json");
    // A folder at the register's name is also unreadable, and the detail carries the OS error from
    // reading it.
    fs::create_directories(data / "state.json");
    load = load_register(data);
    EXPECT_EQ(load.which, RegisterLoadCase::unreadable);
    EXPECT_EQ(load.detail, "stato locale non leggibile: " + testing::system_error_text(EISDIR, 5 /* ERROR_ACCESS_DENIED */));
    if (testing::posix_system) {
        EXPECT_EQ(load.detail, "stato locale non leggibile: Is a directory (os error 21)");
    }
}

// Collects every entry whose name starts with "state.unreadable-". rfind with position 0 is a
// prefix test.
std::vector<std::string> kept_aside(const fs::path& folder)
{
    std::vector<std::string> kept;
    for (const auto& name : names_in(folder)) {
        if (name.rfind("state.unreadable-", 0) == 0) kept.push_back(name);
    }
    return kept;
}

TEST_F(RegisterFile, UnreadableRegisterSurvivesTheNextSave)
{
    fs::create_directories(data);
    // The text is valid JSON, but createdAt -1 does not fit the unsigned field, so the load is
    // unreadable.
    const std::string damaged = "{\"projects\": [{\"name\": \"mio\", \"createdAt\": -1}]}";
    write_file(data / "state.json", damaged);
    const RegisterLoad load = load_register(data);
    ASSERT_EQ(load.which, RegisterLoadCase::unreadable);
    Session session = session_after(data, load);

    const AppState first = register_with_project("primo");
    // The first save moves the damaged file aside, keeping its bytes, and then writes the new
    // register at state.json.
    ASSERT_EQ(save_state(session, first), std::nullopt);
    EXPECT_EQ(read_file(data / "state.json"), serialize_state(first));
    const auto kept = kept_aside(data);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(data / kept[0]), damaged);
    // The aside name keeps the .json extension.
    EXPECT_EQ(kept[0].substr(kept[0].size() - 5), ".json");

    // Only the file that start-up did not take over is kept aside, once.
    const AppState second = register_with_project("secondo");
    // A second save through the same session adds no second aside copy, so the move happens once
    // per session, not once per save.
    ASSERT_EQ(save_state(session, second), std::nullopt);
    EXPECT_EQ(kept_aside(data), kept);
    EXPECT_EQ(read_file(data / "state.json"), serialize_state(second));
}

// Something other than a regular file at the register's place is never waited on: it is an
// unreadable register, and the first save keeps it aside untouched.
TEST_F(RegisterFile, OnlyARegularFileIsReadAsTheRegister)
{
    SKIP_ON_WINDOWS("no FIFOs or local sockets in the file system");
#ifndef _WIN32
    // Makes a FIFO named "elsewhere" and a relative symbolic link at state.json pointing to it.
    const auto make_link_to_fifo = [](const fs::path& at) {
        return testing::make_fifo(at.parent_path() / "elsewhere") && ::symlink("elsewhere", at.c_str()) == 0;
    };
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make;
        // The file type expected at the aside name. The link case expects a link, which shows the
        // link was moved and not what it points to.
        mode_t kept_kind;
    };
    const Case cases[] = {
        {"FIFO", testing::make_fifo, S_IFIFO},
        {"socket", testing::make_socket, S_IFSOCK},
        {"link to a FIFO", make_link_to_fifo, S_IFLNK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh data folder, so earlier aside files do not count.
        fs::remove_all(data);
        fs::create_directories(data);
        const fs::path file = data / "state.json";
        ASSERT_TRUE(c.make(file));

        ::alarm(20);  // a read that waits ends the test run here instead of hanging it
        const RegisterLoad load = load_register(data);
        // read_text_file refuses a file that is not regular in the same words, without opening it
        // for reading.
        const auto text = read_text_file(file);
        ::alarm(0);
        EXPECT_EQ(load.which, RegisterLoadCase::unreadable);
        EXPECT_EQ(load.state, default_state());
        EXPECT_EQ(load.detail, "stato locale non leggibile: non è un file regolare");
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), "non è un file regolare");

        Session session = session_after(data, load);
        const AppState first = register_with_project("primo");
        ASSERT_EQ(save_state(session, first), std::nullopt);
        EXPECT_EQ(read_file(file), serialize_state(first));
        const auto kept = kept_aside(data);
        ASSERT_EQ(kept.size(), 1u);
        struct stat st {};
        // lstat, not stat, so the aside entry itself is examined rather than a link's target.
        ASSERT_EQ(::lstat((data / kept[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kept_kind);
    }
#endif
}

TEST_F(RegisterFile, AsideNamesNeverReplaceEarlierOnes)
{
    fs::create_directories(data);
    // Three loads and saves in a row, each over a different unreadable text.
    for (const char* text : {"uno", "due", "tre"}) {
        write_file(data / "state.json", text);
        const RegisterLoad load = load_register(data);
        ASSERT_EQ(load.which, RegisterLoadCase::unreadable);
        Session session = session_after(data, load);
        ASSERT_EQ(save_state(session), std::nullopt);
    }
    std::vector<std::string> contents;
    for (const auto& name : kept_aside(data)) contents.push_back(read_file(data / name));
    // The order of aside names is not tested, only that all three texts survive. So no move
    // replaced an earlier aside file.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"due", "tre", "uno"}));
}

TEST_F(RegisterFile, RegisterNotReadAtStartUpIsKeptAside)
{
    fs::create_directories(data);
    const std::string stored = serialize_state(register_with_project("mai letto"));
    write_file(data / "state.json", stored);
    // register_not_read stands for a start-up that never read the file. It gives default_state but
    // still marks the existing file to be kept.
    const RegisterLoad load = register_not_read();
    EXPECT_EQ(load.which, RegisterLoadCase::not_read);
    EXPECT_EQ(load.state, default_state());

    Session session = session_after(data, load);
    // Saving the default register must not destroy the intact stored one: it is moved aside
    // unchanged first.
    ASSERT_EQ(save_state(session), std::nullopt);
    const auto kept = kept_aside(data);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(data / kept[0]), stored);
}

TEST_F(RegisterFile, FailedMoveAsideFailsTheSaveAndKeepsTheFile)
{
    SKIP_ON_WINDOWS("built on the POSIX path length limit; long paths are covered by register_windows_test");
    // A data folder path so long that "state.json" still fits but the aside name does not.
    fs::path deep = root;
    // The aside suffix "/state.unreadable-1785628800.json" is 33 characters, so target is 4095 -
    // 33 + 1 = 4063. The folder path becomes 4063 characters: with "/state.json" it is 4074, which
    // fits within 4095, and with the aside name it is 4096, which does not.
    const std::size_t target = 4095 - std::string("/state.unreadable-1785628800.json").size() + 1;
    while (deep.string().size() + 201 < target) deep /= std::string(200, 'd');
    // The last segment takes the path to exactly target characters once its "/" separator is
    // counted.
    deep /= std::string(target - deep.string().size() - 1, 'e');
    ASSERT_EQ(ensure_data_folders(deep), std::nullopt);
    write_file(deep / "state.json", "danneggiato");
    const RegisterLoad load = load_register(deep);
    ASSERT_EQ(load.which, RegisterLoadCase::unreadable);

    Session session = session_after(deep, load);
    const MaybeError error = save_state(session);
    ASSERT_TRUE(error.has_value());
    // The failed move fails the whole save, and the error names the original file.
    EXPECT_EQ(*error, "impossibile mettere da parte il registro non letto " + (deep / "state.json").string() +
                          ": File name too long (os error 36)");
    // The unread file stays in place, since nothing was written over it.
    EXPECT_EQ(read_file(deep / "state.json"), "danneggiato");
}

class Environment : public ::testing::Test {
protected:
    // Every case clears all four variables first, so neither earlier cases nor the runner's
    // environment affect the result.
    static constexpr const char* names[] = {"APPDATA", "XDG_DATA_HOME", "HOME", "TMPDIR"};
    testing::ScopedEnv env;
};

TEST_F(Environment, DataFolderFollowsTheApplicationDataFolder)
{
    SKIP_ON_WINDOWS("these are the POSIX stand-ins for the application-data folder");
    struct Case {
        std::vector<std::pair<const char*, const char*>> set;
        std::string expected;
    };
    // Precedence shown here: APPDATA comes first. XDG_DATA_HOME counts only when it is absolute,
    // and otherwise HOME/.local/share is used. TMPDIR alone gives "velmora-eu" directly inside it.
    const Case cases[] = {
        {{{"APPDATA", "/utente/AppData"}, {"HOME", "/casa"}}, "/utente/AppData/eu.quintavo.velmora/velmora-eu"},
        {{{"APPDATA", ""}, {"HOME", "/casa"}}, "eu.quintavo.velmora/velmora-eu"},
        {{{"XDG_DATA_HOME", "/dati"}, {"HOME", "/casa"}}, "/dati/eu.quintavo.velmora/velmora-eu"},
        {{{"XDG_DATA_HOME", "relativo"}, {"HOME", "/casa"}}, "/casa/.local/share/eu.quintavo.velmora/velmora-eu"},
        {{{"HOME", "/casa"}}, "/casa/.local/share/eu.quintavo.velmora/velmora-eu"},
        {{{"TMPDIR", TEST_DATA_DIR}}, TEST_DATA_DIR "/velmora-eu"},
    };
    for (const auto& c : cases) {
        for (const char* name : names) env.unset(name);
        for (const auto& [name, value] : c.set) env.set(name, value);
        EXPECT_EQ(data_folder(), fs::path(c.expected));
    }
}

// Without any application-data folder the temporary folder's "velmora-eu" is used only when it
// is this user's own and no one else may enter it: another user can make it first.
TEST_F(Environment, TheDataFolderInTheTemporaryFolderIsTakenOnlyWhenItIsPrivate)
{
    SKIP_ON_WINDOWS("the temporary folder is looked at on POSIX only; Windows needs APPDATA");
#ifndef _WIN32
    testing::TempDir temp;
    const fs::path folder = temp / "velmora-eu";
    // Common start of every refusal: each case appends its reason after the folder path.
    const std::string refused =
        "nessuna cartella privata in cui salvare il registro: la cartella dei dati delle applicazioni non è "
        "impostata e " + folder.string() + " ";
    struct Case {
        const char* label;
        std::function<bool()> before;  // false: the case cannot be made here
        std::vector<std::pair<const char*, std::string>> set;
        std::string expected;  // the folder, or the refusal
    };
    const Case cases[] = {
        {"nothing there yet", [] { return true; }, {{"TMPDIR", temp.path().string()}}, folder.string()},
        {"private folder of the user's", [&] { return ::mkdir(folder.c_str(), 0700) == 0; },
         {{"TMPDIR", temp.path().string()}}, folder.string()},
        {"APPDATA set", [] { return true; }, {{"APPDATA", "/utente/AppData"}, {"TMPDIR", temp.path().string()}},
         "/utente/AppData/eu.quintavo.velmora/velmora-eu"},
        {"open to others", [&] { return ::mkdir(folder.c_str(), 0755) == 0 && ::chmod(folder.c_str(), 0755) == 0; },
         {{"TMPDIR", temp.path().string()}}, refused + "è una cartella che anche altri utenti possono aprire"},
        {"another user's",
         [&] {
             // Giving the folder to another owner needs root. Without root the case is reported as
             // not made and skipped.
             return ::geteuid() == 0 && ::mkdir(folder.c_str(), 0700) == 0 &&
                    ::chown(folder.c_str(), 65534, 65534) == 0;
         },
         {{"TMPDIR", temp.path().string()}}, refused + "è una cartella di un altro utente"},
        {"a link", [&] { return ::mkdir((temp / "mia").c_str(), 0700) == 0 && ::symlink("mia", folder.c_str()) == 0; },
         {{"TMPDIR", temp.path().string()}}, refused + "è un collegamento"},
        {"a file", [&] { write_file(folder, "x"); return true; }, {{"TMPDIR", temp.path().string()}},
         refused + "non è una cartella"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(folder);
        fs::remove_all(temp / "mia");
        // Cases that cannot be set up on this machine are printed and skipped rather than failed.
        if (!c.before()) {
            std::cout << "not made here: " << c.label << '\n';
            continue;
        }
        for (const char* name : names) env.unset(name);
        for (const auto& [name, value] : c.set) env.set(name, value);
        const Result<fs::path> chosen = startup_data_folder();
        EXPECT_EQ(chosen ? chosen.value().string() : chosen.error(), c.expected);
        // Whenever the TMPDIR folder is chosen it ends up owner-only, whether it was just created
        // or already existed privately.
        if (chosen && !c.set.empty() && std::string(c.set[0].first) == "TMPDIR") {
            struct stat st {};
            ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
#endif
}

TEST(Clock, GivesWholeSecondsSince1970AndZeroBefore)
{
    using std::chrono::system_clock;
    const auto at = [](auto duration) { return unix_seconds_at(system_clock::time_point(duration)); };
    // Whole seconds pass through, and a millisecond time is truncated to its second.
    EXPECT_EQ(at(std::chrono::seconds(1785628800)), 1785628800u);
    EXPECT_EQ(at(std::chrono::milliseconds(1785628800999)), 1785628800u);
    // Times before the epoch, even by one millisecond, clamp to 0 instead of wrapping around in
    // the unsigned result.
    EXPECT_EQ(at(std::chrono::seconds(-1)), 0u);
    EXPECT_EQ(at(std::chrono::milliseconds(-1)), 0u);
    EXPECT_EQ(at(std::chrono::seconds(0)), 0u);
    // A lower bound on the real clock only, to show it is not stuck at 0.
    EXPECT_GT(now_unix_seconds(), 1700000000u);
}

TEST(TrimEvents, KeepsTheNewest5000InOrder)
{
    std::vector<EventRecord> events(5000);
    for (std::size_t i = 0; i < events.size(); ++i) events[i].occurredAt = i;
    // Exactly 5000 events is at the limit, and none are dropped.
    trim_events(events);
    ASSERT_EQ(events.size(), 5000u);
    EXPECT_EQ(events.front().occurredAt, 0u);

    events.push_back(EventRecord{});
    events.back().occurredAt = 5000;
    // A 5001st event drops the first entry (occurredAt 0). The other 5000 keep their order,
    // checked pair by pair below.
    trim_events(events);
    ASSERT_EQ(events.size(), 5000u);
    EXPECT_EQ(events.front().occurredAt, 1u);
    EXPECT_EQ(events.back().occurredAt, 5000u);
    for (std::size_t i = 1; i < events.size(); ++i) ASSERT_EQ(events[i].occurredAt, events[i - 1].occurredAt + 1);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(MessageTexts, SystemErrorsAndFileNamesReadAsText)
{
    // os_error_text takes an errno value or a std::error_code and gives the same wording for both.
    EXPECT_EQ(platform::os_error_text(ENOENT), testing::system_error_text(ENOENT, 2 /* ERROR_FILE_NOT_FOUND */));
    EXPECT_EQ(platform::os_error_text(std::make_error_code(std::errc::permission_denied)),
              testing::system_error_text(EACCES, 5 /* ERROR_ACCESS_DENIED */));
    if (testing::posix_system) {
        EXPECT_EQ(platform::os_error_text(ENOENT), "No such file or directory (os error 2)");
        EXPECT_EQ(platform::os_error_text(EACCES), "Permission denied (os error 13)");
    }
    // Invalid UTF-8 bytes in names are shown as replacement characters, so a name can always be
    // displayed as text.
    const std::pair<std::string, std::string> names[] = {
        {"evento.json", "evento.json"},
        {"perché.json", "perché.json"},
        {"a\xFF" "b.json", "a\xEF\xBF\xBD" "b.json"},
        {"\xE2\x82" "x", "\xEF\xBF\xBD" "x"},           // one replacement for a cut sequence
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},               // cut at the end
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate: every byte replaced
    };
    // Names that are not UTF-8 exist only where names are bytes.
    SKIP_ON_WINDOWS("file names are UTF-16 there, never invalid bytes");
    for (const auto& [bytes, text] : names) EXPECT_EQ(platform::display_path(bytes), text);
}

}  // namespace
}  // namespace velmora
