// The register and the inbox where Windows differs: a register held open by another program,
// names that differ only in case, names outside the ANSI code page and outside the first
// 65536 code points, paths past 260 characters.
// Built and run on every system; the cases that only Windows can show are skipped elsewhere.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/wide.h"
#else
#include <sys/stat.h>
#endif

#include "app/startup.h"
#include "compliance/exports/evidence_folder.h"
#include "compliance/exports/exports.h"
#include "compliance/operations/inbox/inbox.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/os_error.h"
#include "platform/programs.h"
#include "support/fake_program.h"
#include "support/fake_window.h"
#include "support/sample_registers.h"
#include "support/sessions.h"
#include "support/system_differences.h"
#include "support/test_files.h"
#include "support/windows_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::display_path;
using testing::FakeWindow;
#ifdef _WIN32
using testing::HeldOpen;
#endif
using testing::read_file;
using testing::register_with_project;
using testing::TempDir;
using testing::u8path;
using testing::utf8_text;
using testing::write_file;

constexpr std::uint64_t now = 1785628800;

TEST(HeldRegister, ASaveWaitsForTheHolderAndFailsOnlyWhenItNeverLetsGo)
{
    ONLY_ON_WINDOWS("other systems replace a file that another program holds open");
#ifdef _WIN32
    struct Case {
        const char* label;
        std::optional<std::chrono::milliseconds> let_go_after;  // none: held for the whole save
    };
    const Case cases[] = {{"let go after 300 ms", 300ms}, {"held throughout", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        const fs::path data = temp / "data";
        const AppState first = register_with_project("primo");
        const AppState second = register_with_project("secondo");
        ASSERT_FALSE(save_state(data, first));

        HeldOpen holder(register_path(data));
        ASSERT_TRUE(holder.held());
        std::thread letting_go;
        if (c.let_go_after) letting_go = testing::let_go_after(holder, *c.let_go_after);
        const MaybeError saved = save_state(data, second);
        if (letting_go.joinable()) letting_go.join();
        holder.let_go();

        if (c.let_go_after) {
            EXPECT_FALSE(saved) << *saved;
            EXPECT_EQ(read_file(register_path(data)), serialize_state(second));
            continue;
        }
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->starts_with("impossibile finalizzare " + display_path(register_path(data)) + ": "))
            << *saved;
        EXPECT_NE(saved->find(" (os error "), std::string::npos) << *saved;
        EXPECT_EQ(read_file(register_path(data)), serialize_state(first));
        // Once the holder has let go, the next save goes through.
        EXPECT_FALSE(save_state(data, second));
        EXPECT_EQ(read_file(register_path(data)), serialize_state(second));
    }
#endif
}

// A register held by another program as the application starts is waited for, as a save
// waits: held 400 ms it is read, and the first save replaces it in place. Held past the wait,
// it is neither taken as unreadable nor kept aside, and once let go it loads whole.
TEST(HeldRegister, TheLoadWaitsForTheHolderAndNeverTakesTheFileAsUnreadable)
{
    ONLY_ON_WINDOWS("other systems read a file that another program holds open");
#ifdef _WIN32
    struct Case {
        const char* label;
        std::chrono::milliseconds held;
        RegisterLoadCase which;
    };
    const Case cases[] = {{"held 400 ms", 400ms, RegisterLoadCase::loaded}, {"held 2.5 s", 2500ms, RegisterLoadCase::held}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        const fs::path data = temp / "data";
        const AppState users = register_with_project("del cliente");
        ASSERT_FALSE(save_state(data, users));

        auto holder = std::make_unique<HeldOpen>(register_path(data));
        ASSERT_TRUE(holder->held());
        std::thread letting_go = testing::let_go_after(*holder, c.held);
        const RegisterLoad load = load_register(data);
        letting_go.join();

        EXPECT_EQ(load.which, c.which) << load.detail;
        EXPECT_FALSE(load.keep_file_aside);
        if (c.which == RegisterLoadCase::held) {
            EXPECT_EQ(load.detail.find("stato locale non leggibile"), std::string::npos) << load.detail;
            EXPECT_TRUE(load.detail.starts_with("il registro " + display_path(register_path(data)) +
                                                " è aperto da un altro programma: "))
                << load.detail;
            // Let go now: the next start reads the user's register.
            const RegisterLoad again = load_register(data);
            EXPECT_EQ(again.which, RegisterLoadCase::loaded) << again.detail;
            EXPECT_EQ(again.state, users);
        } else {
            EXPECT_EQ(load.state, users);
            Session session;
            session.data_dir = data;
            session.state = load.state;
            session.state.projects.push_back(Project{"nuovo", now});
            session.keep_register_aside = load.keep_file_aside;
            ASSERT_FALSE(save_state(session));
            EXPECT_EQ(read_file(register_path(data)), serialize_state(session.state));
        }
        // Nothing was ever put aside.
        for (const auto& entry : fs::directory_iterator(data)) {
            EXPECT_FALSE(utf8_text(entry.path().filename()).starts_with("state.unreadable")) << entry.path();
        }
    }
#endif
}

// A reader that opens the register again and again (0 to 149 ms, with gaps under 15 ms, as
// a backup tool or an indexer does) never makes a save fail, and the file on disk is always
// the last save.
TEST(HeldRegister, SavesGoThroughTheShortGapsOfAReaderThatComesBack)
{
    ONLY_ON_WINDOWS("other systems replace a file that another program holds open");
#ifdef _WIN32
    TempDir temp;
    const fs::path data = temp / "data";
    ASSERT_FALSE(save_state(data, register_with_project("0")));
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::mt19937 random(19);
        std::uniform_int_distribution<int> hold(0, 149);
        std::uniform_int_distribution<int> gap(0, 14);
        while (!done) {
            // Read sharing only: no rename over the file while it is open.
            HeldOpen open(register_path(data), FILE_SHARE_READ);
            std::this_thread::sleep_for(std::chrono::milliseconds(hold(random)));
            open.let_go();
            std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
        }
    });
    int failed = 0;
    std::string last = serialize_state(register_with_project("0"));
    for (int i = 1; i <= 200; ++i) {
        const AppState state = register_with_project(std::to_string(i));
        if (const MaybeError error = save_state(data, state)) {
            ++failed;
            ADD_FAILURE() << "save " << i << ": " << *error;
        } else {
            last = serialize_state(state);
        }
        ASSERT_EQ(read_file(register_path(data)), last) << "after save " << i;
    }
    done = true;
    reader.join();
    EXPECT_EQ(failed, 0);
#endif
}

#ifdef _WIN32
// Every move the platform makes goes through `probe` while this lives.
class MovesSeenBy {
public:
    explicit MovesSeenBy(platform::windows::MoveProbe probe) { platform::windows::set_move_probe(std::move(probe)); }
    ~MovesSeenBy() { platform::windows::set_move_probe({}); }
    MovesSeenBy(const MovesSeenBy&) = delete;
    MovesSeenBy& operator=(const MovesSeenBy&) = delete;
};

DWORD system_move(const std::wstring& from, const std::wstring& to, DWORD flags)
{
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) ? DWORD{0} : ::GetLastError();
}
#endif

// A register marked read-only (copied from a disc, restored from a backup) is replaced by the
// next save. One that still cannot be replaced, held by another program throughout, fails as
// any held register does and stays as it was, content and mark.
TEST(ReadOnlyRegister, ASaveReplacesItUnlessItCannotBeReplacedAtAll)
{
    ONLY_ON_WINDOWS("other systems replace a file whatever its mode");
#ifdef _WIN32
    // Windows refuses to replace a file marked read-only; wine replaces it: the moves here
    // refuse it as Windows does.
    const MovesSeenBy as_windows([](const std::wstring& from, const std::wstring& to, DWORD flags) {
        const DWORD attributes = ::GetFileAttributesW(to.c_str());
        if ((flags & MOVEFILE_REPLACE_EXISTING) != 0 && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return DWORD{ERROR_ACCESS_DENIED};
        }
        return system_move(from, to, flags);
    });
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "marked and held" : "marked");
        TempDir temp;
        const fs::path data = temp / "data";
        const std::wstring file = register_path(data).native();
        const AppState first = register_with_project("primo");
        const AppState second = register_with_project("secondo");
        ASSERT_FALSE(save_state(data, first));
        ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
        std::unique_ptr<HeldOpen> holder;
        if (held) holder = std::make_unique<HeldOpen>(register_path(data), FILE_SHARE_READ);
        ASSERT_TRUE(!holder || holder->held());

        const MaybeError saved = save_state(data, second);
        holder.reset();
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        (void)::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

        if (!held) {
            EXPECT_FALSE(saved) << *saved;
            EXPECT_EQ(read_file(register_path(data)), serialize_state(second));
            continue;
        }
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->starts_with("impossibile finalizzare " + display_path(register_path(data)) + ": ")) << *saved;
        EXPECT_EQ(read_file(register_path(data)), serialize_state(first));
        EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u) << attributes;
    }
#endif
}

// Windows moves the register this copy last wrote aside by a handle that keeps others from
// moving it, and then its own file into the free place: another copy's register that takes
// that place in the moment between is merged, the one moved aside comes to no harm, and
// nothing is left beside "state.json". A register held open for the whole save (the move
// aside waits for it about a second) fails the save and stays as it was.
TEST(CheckedRegister, AnotherRegisterThatTakesTheFreePlaceIsMerged)
{
    ONLY_ON_WINDOWS("the register is moved aside and then in only on Windows");
#ifdef _WIN32
    TempDir temp;
    const fs::path data = temp / "data";
    ASSERT_FALSE(ensure_data_folders(data));
    const auto loaded = [&data] {
        const RegisterLoad load = load_register(data);
        Session session;
        session.data_dir = data;
        session.state = load.state;
        session.register_seen = load.seen;
        return session;
    };
    Session mine = loaded();
    mine.state.projects.push_back({"mio", now});
    ASSERT_FALSE(save_state(mine));
    Session theirs = loaded();
    theirs.state.projects.push_back({"suo", now + 1});
    const std::wstring target = register_path(data).native();
    bool taken = false;
    {
        const MovesSeenBy between([&](const std::wstring& from, const std::wstring& to, DWORD flags) {
            // The move into the free place: the other copy's register takes it first.
            if (!taken && to == target && (flags & MOVEFILE_REPLACE_EXISTING) == 0 && !fs::exists(register_path(data))) {
                taken = true;
                write_file(register_path(data), serialize_state(theirs.state));
            }
            return system_move(from, to, flags);
        });
        mine.state.projects.push_back({"mio, poi", now + 2});
        const MaybeError saved = save_state(mine);
        EXPECT_FALSE(saved) << *saved;
    }
    EXPECT_TRUE(taken);
    std::vector<std::string> names;
    for (const Project& project : load_register(data).state.projects) names.push_back(project.name);
    EXPECT_EQ(names, (std::vector<std::string>{"mio", "suo", "mio, poi"}));
    EXPECT_EQ(load_register(data).state, mine.state);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(data)) {
        if (entry.is_regular_file()) files.push_back(utf8_text(entry.path().filename()));
    }
    EXPECT_EQ(files, std::vector<std::string>{"state.json"});

    const std::string before = read_file(register_path(data));
    HeldOpen holder(register_path(data), FILE_SHARE_READ);
    ASSERT_TRUE(holder.held());
    mine.state.projects.push_back({"mentre è aperto", now + 3});
    const MaybeError refused = save_state(mine);
    holder.let_go();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->starts_with("impossibile finalizzare " + display_path(register_path(data)) + ": ")) << *refused;
    EXPECT_EQ(read_file(register_path(data)), before);
    ASSERT_FALSE(save_state(mine));
    EXPECT_EQ(load_register(data).state, mine.state);
#endif
}

// A temporary file marked read-only, left from before (a restored or synced copy of the data
// folder), neither fails the save nor stays behind it.
TEST(ReadOnlyRegister, AReadOnlyTemporaryFileFromBeforeGivesWayToTheSave)
{
    TempDir temp;
    const fs::path data = temp / "data";
    const AppState second = register_with_project("secondo");
    ASSERT_FALSE(save_state(data, register_with_project("primo")));
    const fs::path temporary = data / "state.tmp";
    write_file(temporary, "rimasto da prima");
#ifdef _WIN32
    ASSERT_TRUE(::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_READONLY));
#else
    fs::permissions(temporary, fs::perms::owner_read);
#endif

    const MaybeError saved = save_state(data, second);

    EXPECT_FALSE(saved) << *saved;
    EXPECT_EQ(read_file(register_path(data)), serialize_state(second));
    EXPECT_FALSE(fs::exists(temporary));
#ifdef _WIN32
    (void)::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
#endif
}

// A move is written through to the disk before the next step, as a folder cannot be flushed
// on Windows: the claims, the archive moves (a refused file's reason too), a register kept
// aside, and the replaces.
TEST(WrittenThrough, EveryMoveOfAPollAndItsSaveIsWrittenThrough)
{
    ONLY_ON_WINDOWS("the flag is Windows' own");
#ifdef _WIN32
    TempDir temp;
    FakeWindow window;
    Session session = testing::monitoring_session(temp / "data");
    const fs::path inbox = session.data_dir / "inbox";
    write_file(inbox / "buono.json", R"({"system": "chat"})");
    write_file(inbox / "rotto.json", "x");
    write_file(register_path(session.data_dir), "non è un registro");
    session.keep_register_aside = true;

    std::vector<std::string> moved_to;  // where each move went, from the data folder on
    std::vector<std::string> not_written_through;
    {
        const MovesSeenBy seen([&](const std::wstring& from, const std::wstring& to, DWORD flags) {
            std::string where = utf8_text(fs::path(to).lexically_relative(session.data_dir).generic_wstring());
            if (where.starts_with("state.unreadable-")) where = "state.unreadable-….json";
            moved_to.push_back(where);
            if ((flags & MOVEFILE_WRITE_THROUGH) == 0) not_written_through.push_back(where);
            return system_move(from, to, flags);
        });
        poll_inbox(&window, session, now);
    }

    EXPECT_EQ(window.status_text_, "1 operazioni verificate; 1 file rifiutati.");
    const std::string claim = "inbox/claimed/" + std::to_string(now) + "/";
    EXPECT_THAT(moved_to, ::testing::IsSupersetOf({claim + "buono.json", claim + "rotto.json",
                                                   std::string("inbox/processed/buono.json"),
                                                   std::string("inbox/rejected/rotto.json"),
                                                   std::string("inbox/rejected/rotto.reason.txt"),
                                                   std::string("state.unreadable-….json"), std::string("state.json")}));
    EXPECT_THAT(not_written_through, ::testing::IsEmpty());
#endif
}

// The archive already holds a file whose name differs only in case: on Windows that is the
// same name, and the move must not replace it. Elsewhere the two names simply differ.
TEST(InboxNames, AnArchivedFileDifferingOnlyInCaseIsNeverReplaced)
{
    struct Case {
        const char* label;
        const char* archive;  // subfolder of the inbox
        std::string content;  // of the new file "Evt.json"
        std::size_t records;
    };
    const Case cases[] = {
        {"accepted", "processed", R"({"system": "nuovo"})", 1},
        {"refused", "rejected", "x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        FakeWindow window;
        Session session = testing::monitoring_session(temp / "data");
        const fs::path inbox = session.data_dir / "inbox";
        const fs::path archive = inbox / c.archive;
        write_file(archive / "evt.json", "già archiviato");
        write_file(archive / "evt.reason.txt", "motivo già scritto");
        write_file(inbox / "Evt.json", c.content);

        poll_inbox(&window, session, now);

        EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
        EXPECT_FALSE(fs::exists(inbox / "Evt.json"));
        EXPECT_EQ(read_file(archive / "evt.json"), "già archiviato");
        EXPECT_EQ(read_file(archive / "evt.reason.txt"), "motivo già scritto");
        std::vector<std::string> with_new_content;
        for (const auto& entry : fs::directory_iterator(archive)) {
            if (read_file(entry.path()) == c.content) with_new_content.push_back(utf8_text(entry.path().filename()));
        }
        ASSERT_EQ(with_new_content.size(), 1u);
        EXPECT_TRUE(with_new_content[0].ends_with("Evt.json")) << with_new_content[0];
        ASSERT_EQ(session.state.events.size(), c.records);
        for (const EventRecord& e : session.state.events) EXPECT_EQ(e.sourceFile, "Evt.json");
    }
}

// A name outside the ANSI code page is archived under that very name and recorded as it is.
TEST(InboxNames, NonAsciiNameIsArchivedAndRecordedUnchanged)
{
    TempDir temp;
    FakeWindow window;
    Session session = testing::monitoring_session(temp / "data");
    const fs::path inbox = session.data_dir / "inbox";
    const std::string name = "évento Łukasz 日本.json";
    write_file(inbox / u8path(name), R"({"system": "chat"})");

    poll_inbox(&window, session, now);

    ASSERT_EQ(session.state.events.size(), 1u) << window.status_text_;
    EXPECT_EQ(session.state.events[0].sourceFile, name);
    EXPECT_FALSE(fs::exists(inbox / u8path(name)));
    std::vector<std::string> archived;
    for (const auto& entry : fs::directory_iterator(inbox / "processed")) {
        archived.push_back(utf8_text(entry.path().filename()));
    }
    EXPECT_EQ(archived, std::vector<std::string>{name});
    const auto stored = read_state(read_file(register_path(session.data_dir)));
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored.value().events, session.state.events);
}

// A file that its writer still holds open (sharing it for reading only, not at all, or for
// reading, writing and deletion as many runtimes do) is left for a later poll, however long
// the writer pauses; every other file is processed meanwhile, the check stays on, and the
// file is recorded whole once its writer has closed it.
TEST(InboxHeldFile, AFileStillBeingWrittenWaitsForALaterPoll)
{
    ONLY_ON_WINDOWS("other systems move a file that its writer holds open");
#ifdef _WIN32
    for (const DWORD share :
         {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(share);
        TempDir temp;
        FakeWindow window;
        Session session = testing::monitoring_session(temp / "data");
        const fs::path inbox = session.data_dir / "inbox";
        write_file(inbox / "a.json", R"({"system": "primo"})");
        write_file(inbox / "c.json", R"({"system": "terzo"})");
        testing::OneHandleWriter writer(inbox / "b.json", share);
        ASSERT_TRUE(writer.is_open());
        writer.write(R"({"system": "sec)");
        // The writer pauses: the half it wrote no longer looks like a file changed a moment ago.
        ASSERT_NO_FATAL_FAILURE(writer.pause_a_minute());

        poll_inbox(&window, session, now);

        EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
        EXPECT_EQ(window.status_text_, "2 operazioni verificate dalla cartella inbox. 1 file in attesa: un altro "
                                       "programma li tiene aperti.");
        ASSERT_EQ(session.state.events.size(), 2u);
        EXPECT_EQ(session.state.events[0].sourceFile, "a.json");
        EXPECT_EQ(session.state.events[1].sourceFile, "c.json");
        EXPECT_TRUE(fs::exists(inbox / "b.json"));
        EXPECT_TRUE(fs::is_empty(inbox / "rejected"));

        writer.write(R"(ondo"})");
        writer.close();
        poll_inbox(&window, session, now + 3);

        EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
        ASSERT_EQ(session.state.events.size(), 3u) << window.status_text_;
        EXPECT_EQ(session.state.events[2].sourceFile, "b.json");
        EXPECT_EQ(session.state.events[2].input.system, "secondo");
        EXPECT_EQ(read_file(inbox / "processed" / "b.json"), R"({"system": "secondo"})");
        EXPECT_FALSE(fs::exists(inbox / "b.json"));
    }
#endif
}

// Many files that their writers still hold open, sharing even their deletion: none is moved
// while it is held (each would go out of the inbox and back at every poll, two moves written
// through to the disk each), the other files are taken meanwhile, and each is recorded once
// closed.
TEST(InboxHeldFile, FilesHeldOpenAreLeftUntouchedUntilClosed)
{
    ONLY_ON_WINDOWS("other systems move a file that its writer holds open");
#ifdef _WIN32
    class CountedMoves : public platform::FileOperations {
    public:
        std::error_code rename_no_replace(const platform::OpenFolder& from_folder, const fs::path& from,
                                          const platform::OpenFolder& to_folder, const fs::path& to) const override
        {
            ++moves;
            return platform::FileOperations::rename_no_replace(from_folder, from, to_folder, to);
        }
        mutable std::size_t moves = 0;
    };
    TempDir temp;
    FakeWindow window;
    Session session = testing::monitoring_session(temp / "data");
    const fs::path inbox = session.data_dir / "inbox";
    fs::create_directories(inbox);
    constexpr int held = 200;
    std::vector<std::unique_ptr<testing::OneHandleWriter>> writers;
    for (int i = 0; i < held; ++i) {
        writers.push_back(std::make_unique<testing::OneHandleWriter>(inbox / ("a-" + std::to_string(i) + ".json")));
        ASSERT_TRUE(writers.back()->is_open());
        writers.back()->write(R"({"system": "tenuto"})");
        ASSERT_NO_FATAL_FAILURE(writers.back()->pause_a_minute());
    }
    write_file(inbox / "z.json", R"({"system": "libero"})");
    const CountedMoves files;
    // Each poll looks at as many held files as its share allows; the next goes on after them.
    int poll = 0;
    for (; poll < held / 16 + 2 && session.state.events.empty(); ++poll) {
        poll_inbox(&window, session, now + 3 * poll, files);
    }
    EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
    ASSERT_EQ(session.state.events.size(), 1u) << window.status_text_;
    EXPECT_EQ(session.state.events[0].sourceFile, "z.json");
    EXPECT_LE(files.moves, 2u);  // z.json claimed and archived

    for (auto& writer : writers) writer->close();
    for (const int first = poll; poll < first + held && files_waiting(session.data_dir) > 0; ++poll) {
        poll_inbox(&window, session, now + 3 * poll, files);
    }
    EXPECT_EQ(session.state.events.size(), 1u + held) << window.status_text_;
    EXPECT_EQ(files_waiting(session.data_dir), 0u);
#endif
}

// A reader (a backup, sync or antivirus tool) that holds a claimed file without sharing its
// deletion just as the poll archives it: the file waits in its claim folder for a later poll,
// its reason with it, and the check goes on; each operation is recorded once.
TEST(InboxHeldFile, AFileHeldWhenItIsArchivedWaitsInItsClaimFolder)
{
    ONLY_ON_WINDOWS("other systems move a file that another program holds open");
#ifdef _WIN32
    // Opens the file `name`, sharing reading only, at its archive move.
    class ReaderAtArchive : public platform::FileOperations {
    public:
        explicit ReaderAtArchive(fs::path name) : name_(std::move(name)) {}
        std::error_code rename_no_replace(const platform::OpenFolder& from_folder, const fs::path& from,
                                          const platform::OpenFolder& to_folder, const fs::path& to) const override
        {
            const fs::path into = to_folder.path().filename();
            if (!reader && from == name_ && (into == "processed" || into == "rejected")) {
                reader = std::make_unique<testing::HeldOpen>(from_folder.path() / from, FILE_SHARE_READ);
            }
            return platform::FileOperations::rename_no_replace(from_folder, from, to_folder, to);
        }
        mutable std::unique_ptr<testing::HeldOpen> reader;

    private:
        fs::path name_;
    };
    struct Case {
        const char* label;
        const char* text;
        const char* archived_in;
        std::size_t records;
    };
    const Case cases[] = {
        {"a file whose operations are recorded", R"({"system": "tenuto"})", "processed", 1},
        {"a refused file", "{", "rejected", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        FakeWindow window;
        Session session = testing::monitoring_session(temp / "data");
        const fs::path inbox = session.data_dir / "inbox";
        ASSERT_FALSE(ensure_data_folders(session.data_dir));
        write_file(inbox / "a.json", c.text);
        testing::date_a_minute_ago(inbox / "a.json");
        write_file(inbox / "z.json", R"({"system": "libero"})");
        const ReaderAtArchive files("a.json");

        poll_inbox(&window, session, now, files);

        ASSERT_TRUE(files.reader && files.reader->held());
        EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
        EXPECT_TRUE(fs::exists(inbox / "claimed" / std::to_string(now) / "a.json"));
        EXPECT_TRUE(fs::exists(inbox / "processed" / "z.json"));
        files.reader->let_go();
        poll_inbox(&window, session, now + 3);
        EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
        EXPECT_TRUE(fs::exists(inbox / c.archived_in / "a.json"));
        if (c.records == 0) {
            EXPECT_TRUE(fs::exists(inbox / "rejected" / "a.reason.txt"));
        }
        EXPECT_EQ(files_waiting(session.data_dir), 0u);
        EXPECT_EQ(std::count_if(session.state.events.begin(), session.state.events.end(),
                                [](const EventRecord& e) { return e.sourceFile == "a.json"; }),
                  static_cast<std::ptrdiff_t>(c.records));
    }
#endif
}

// Files named after devices (AUX, CON, COM1, nul, LPT1, prn, whatever their extension) are
// files like any other in the inbox: each processed in the same poll as the ordinary ones.
TEST(InboxNames, FilesNamedAfterDevicesAreProcessed)
{
    TempDir temp;
    FakeWindow window;
    Session session = testing::monitoring_session(temp / "data");
    const fs::path inbox = session.data_dir / "inbox";
    ASSERT_FALSE(platform::make_folders(inbox));
    const std::vector<std::string> names = {"AUX.json", "COM1.json", "CON.json", "LPT1.json", "nul.json", "ordinario.json", "prn.json"};
    // Written through the platform: the C runtime would open the devices themselves.
    for (const std::string& name : names) {
        ASSERT_EQ(platform::write_replacing(inbox / name, temp / "x.tmp", R"({"system": "chat"})"), std::nullopt) << name;
    }

    poll_inbox(&window, session, now);

    EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
    EXPECT_EQ(window.status_text_, "7 operazioni verificate dalla cartella inbox.");
    EXPECT_EQ(testing::source_files(session), names);
    for (const std::string& name : names) {
        EXPECT_EQ(platform::file_status(inbox / "processed" / name).kind, platform::FileKind::regular) << name;
        EXPECT_EQ(platform::file_status(inbox / name).kind, platform::FileKind::missing) << name;
        // Removed the same way: the standard library's removal would meet the device.
        EXPECT_FALSE(platform::remove_file(inbox / "processed" / name)) << name;
    }
}

// The data folder of an inbox that holds the files `names`, each with `text`, names that no
// Windows program can make: made in `made_in` on other systems; on Windows the one the test run
// prepared (see scripts/test-windows) at `prepared_at` in its folder of such names, none when
// the run prepared no such folder.
std::optional<fs::path> data_with_unix_names([[maybe_unused]] const fs::path& made_in,
                                             [[maybe_unused]] const fs::path& prepared_at,
                                             [[maybe_unused]] const std::vector<std::string>& names,
                                             [[maybe_unused]] std::string_view text)
{
#ifdef _WIN32
    const auto prepared = platform::environment_variable("VELMORA_UNIX_NAMES");
    if (!prepared) return std::nullopt;
    return platform::utf8_path(*prepared) / prepared_at;
#else
    for (const std::string& name : names) write_file(made_in / "inbox" / name, text);
    return made_in;
#endif
}

constexpr const char* no_unix_names = "no folder of such names prepared by the system that runs the tests";

// "a＜b.json", with a full-width "<": the look-alike that "a<b.json" is claimed and archived
// under on Windows.
const std::string full_width = "a\xEF\xBC\x9C" "b.json";

// Names with < > : " | ? * \ (a share written from another system can hold them; no Windows
// program can make them, so on Windows the test run prepares them, see scripts/test-windows):
// every ordinary file is processed in the same poll, the check stays on, and each such file
// is either recorded (under its own name) or named in the status line, once.
TEST(InboxNames, NamesThatNoWindowsPathHolds)
{
    const std::vector<std::string> odd = {"a<b.json", "a>b.json", "a:b.json", "a\"b.json",
                                          "a|b.json", "a?b.json", "a*b.json", "a\\b.json"};
    TempDir temp;
    FakeWindow window;
    const auto data = data_with_unix_names(temp / "data", "data", odd, R"({"system": "chat"})");
    if (!data) GTEST_SKIP() << no_unix_names;
    Session session = testing::monitoring_session(*data);
    const fs::path inbox = session.data_dir / "inbox";
    write_file(inbox / "ordinario.json", R"({"system": "chat"})");

    poll_inbox(&window, session, now);
    const std::string first_status = window.status_text_;
    window.status_text_.clear();
    poll_inbox(&window, session, now + 3);

    EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
    const std::vector<std::string> recorded = testing::source_files(session);
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "ordinario.json"), 1);
    EXPECT_NE(first_status.find(" operazioni verificate"), std::string::npos) << first_status;
    for (const std::string& name : odd) {
        SCOPED_TRACE(name);
        const auto as_recorded = std::count(recorded.begin(), recorded.end(), name);
        const bool named = first_status.find(name) != std::string::npos;
        EXPECT_EQ(as_recorded + (named ? 1 : 0), 1) << first_status;
    }
    // Named once: a later poll says nothing more of them.
    EXPECT_EQ(window.status_text_, "");
}

// A name no Windows path holds, "a<b.json" (prepared by the test run on Windows, see
// scripts/test-windows), beside a real "a＜b.json", the look-alike it is claimed and archived
// under: each is recorded under its own name, with its own operation.
TEST(InboxNames, ANameNoWindowsPathHoldsAndItsLookAlikeAreRecordedApart)
{
    TempDir temp;
    FakeWindow window;
    const auto data = data_with_unix_names(temp / "data", fs::path("pair") / "data", {"a<b.json"}, R"({"system": "minore"})");
    if (!data) GTEST_SKIP() << no_unix_names;
    Session session = testing::monitoring_session(*data);
    write_file(session.data_dir / "inbox" / u8path(full_width), R"({"system": "pieno"})");

    ASSERT_NO_FATAL_FAILURE(testing::poll_until_empty(window, session, now, 3));

    std::map<std::string, std::string> recorded;
    for (const EventRecord& e : session.state.events) recorded[e.sourceFile] += e.input.system;
    EXPECT_EQ(recorded, (std::map<std::string, std::string>{{"a<b.json", "minore"}, {full_width, "pieno"}}))
        << window.status_text_;
    EXPECT_EQ(files_waiting(session.data_dir), 0u);
}

// A poll killed after its save left a look-alike claimed: it is recorded whether its record
// names the real name it stands for or, as recorded before, the look-alike itself; the next
// poll archives it without a second record.
TEST(InboxNames, AClaimedLookAlikeIsMatchedByEitherName)
{
    ONLY_ON_WINDOWS("every name is its own look-alike elsewhere");
    for (const std::string& recorded_as : {std::string("a<b.json"), full_width}) {
        SCOPED_TRACE(recorded_as);
        TempDir temp;
        FakeWindow window;
        Session session = testing::monitoring_session(temp / "data");
        const fs::path inbox = session.data_dir / "inbox";
        ASSERT_FALSE(ensure_data_folders(session.data_dir).has_value());
        write_file(inbox / "claimed" / std::to_string(now) / u8path(full_width), R"({"system": "minore"})");
        EventRecord saved;
        saved.occurredAt = now;
        saved.sourceFile = recorded_as;
        saved.input.system = "minore";
        session.state.events.push_back(saved);
        ASSERT_FALSE(save_state(session).has_value());

        poll_inbox(&window, session, now + 3);

        EXPECT_EQ(testing::source_files(session), std::vector<std::string>{recorded_as}) << window.status_text_;
        EXPECT_EQ(read_file(inbox / "processed" / u8path(full_width)), R"({"system": "minore"})");
        EXPECT_EQ(files_waiting(session.data_dir), 0u);
    }
}

// Inbox files are taken in code point order of their names, as on every system: UTF-16
// would put a character past the first 65536 (a surrogate pair) before U+E000 and U+FF41.
TEST(InboxNames, FilesAreTakenInCodePointOrder)
{
    TempDir temp;
    FakeWindow window;
    Session session = testing::monitoring_session(temp / "data");
    const fs::path inbox = session.data_dir / "inbox";
    const std::vector<std::string> in_order = {"z.json", "\xEE\x80\x80.json", "\xEF\xBD\x81.json", "\xF0\x9F\x98\x80.json"};
    for (auto it = in_order.rbegin(); it != in_order.rend(); ++it) {
        write_file(inbox / u8path(*it), R"({"system": "chat"})");
    }

    poll_inbox(&window, session, now);

    EXPECT_EQ(testing::source_files(session), in_order) << window.status_text_;
}

// An inbox whose files' paths pass the classic 260-character limit: listed, read, recorded,
// archived and rejected with their reasons like any other.
TEST(LongPaths, AnInboxPastTheClassicPathLimitIsProcessed)
{
    TempDir temp;
    FakeWindow window;
    fs::path data = temp.path();
    while (data.native().size() <= 240) data /= "cartella-dei-dati-di-velmora-eu";
    Session session = testing::monitoring_session(data);
    const fs::path inbox = data / "inbox";
    write_file(inbox / "evento-accettato.json", R"({"system": "chat"})");
    write_file(inbox / "evento-rifiutato.json", "non json");
    ASSERT_GE((inbox / "evento-accettato.json").native().size(), 260u);

    poll_inbox(&window, session, now);

    EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
    ASSERT_EQ(session.state.events.size(), 1u) << window.status_text_;
    EXPECT_EQ(session.state.events[0].sourceFile, "evento-accettato.json");
    EXPECT_EQ(window.status_text_, "1 operazioni verificate; 1 file rifiutati.");
    EXPECT_EQ(read_file(inbox / "processed" / "evento-accettato.json"), R"({"system": "chat"})");
    EXPECT_EQ(read_file(inbox / "rejected" / "evento-rifiutato.json"), "non json");
    EXPECT_TRUE(read_file(inbox / "rejected" / "evento-rifiutato.reason.txt").starts_with("JSON non valido: "));
    EXPECT_TRUE(session.rejected_summary.starts_with("evento-rifiutato — JSON non valido: ")) << session.rejected_summary;
    EXPECT_FALSE(fs::exists(inbox / "evento-accettato.json"));
}

// The tests' own folders are removed whole when their paths pass the classic limit, a
// read-only file among them: a walk that cannot list such a folder leaves it behind, or
// lists another one in its place and never ends.
TEST(LongPaths, ATestFolderPastTheClassicPathLimitIsRemovedWhole)
{
    fs::path root;
    {
        TempDir temp;
        root = temp.path();
        fs::path deep = temp.path();
        while (deep.native().size() <= 300) deep /= "cartella-dei-dati-di-velmora-eu";
        write_file(deep / "inbox" / "processed" / "evento.json", "{}");
        write_file(deep / "state.json", "[]");
        fs::permissions(deep / "state.json", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        ASSERT_TRUE(fs::exists(deep / "inbox" / "processed" / "evento.json"));
    }
    EXPECT_FALSE(fs::exists(root));
}

// Exports and the evidence folder under a user folder whose paths pass the classic limit.
TEST(LongPaths, ExportsAndTheEvidenceFolderUnderALongUserFolder)
{
    TempDir temp;
    testing::ScopedEnv env;
    fs::path profile = temp / "profilo";
    while (profile.native().size() <= 260) profile /= "utente-con-un-nome-molto-lungo";
    env.set("USERPROFILE", utf8_text(profile));
    testing::use_system_programs_in(env, temp / "bin");
    testing::install_fake_program_as(testing::system_program_in(temp / "bin", platform::file_manager_command(temp.path()).program));

    const auto written = write_export_file("velmora-eu-report.txt", "report");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written.value(), profile / "Documents" / "Velmora EU" / "velmora-eu-report.txt");
    EXPECT_EQ(read_file(written.value()), "report");

    FakeWindow window;
    Session session;
    Assessment assessment;
    assessment.assessmentId = "VEU-1785628800-0007";
    assessment.report = "VELMORA EU — REPORT\n";
    session.state.assessments.push_back(assessment);
    create_evidence_folder(&window, session);
    EXPECT_EQ(window.status_text_, "Fascicolo creato e aperto. Inserisci le prove nella cartella Documenti da inserire.");
    ASSERT_TRUE(session.evidence_folder_path);
    EXPECT_EQ(read_file(*session.evidence_folder_path / "report.txt"), assessment.report);
    EXPECT_TRUE(fs::is_directory(*session.evidence_folder_path / "Documenti da inserire"));
}

// A data folder that cannot be made (on Windows APPDATA on a drive that is not there): the
// start goes on with the warning and the default register, and a second copy is still refused.
TEST(StartUp, ADataFolderThatCannotBeMadeStillStarts)
{
    TempDir temp;
    testing::ScopedEnv env;
#ifdef _WIN32
    const char letter = static_cast<char>(testing::missing_drive_letter());
    ASSERT_NE(letter, 0);
    env.set("APPDATA", std::string(1, letter) + ":\\Users\\utente\\AppData\\Roaming");
#else
    write_file(temp / "file", "a file where a folder should be");
    env.set("APPDATA", utf8_text(temp / "file" / "Roaming"));
#endif
    const fs::path data = data_folder();
    const auto started = app::start_session(data);
    ASSERT_TRUE(started) << started.error();
    const app::Startup& startup = started.value();
    AppState expected = default_state();
    expected.version = 3;
    EXPECT_EQ(startup.session->state, expected);
    ASSERT_TRUE(startup.warning);
    EXPECT_TRUE(app::startup_status_text(startup.warning).starts_with("ATTENZIONE: impossibile creare "))
        << *startup.warning;
    EXPECT_NE(startup.warning->find(" (os error "), std::string::npos) << *startup.warning;

    const auto second = app::start_session(data);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().starts_with("Velmora EU è già aperto con la cartella dati ")) << second.error();
}

// A copy started while its data folder could not be made (on Windows its drive not there yet;
// here a file in the way): once the folder is there, a second copy on it is refused, and the
// first copy's save takes the folder first. While a copy on another machine holds the folder,
// that save writes nothing and sets no register aside.
TEST(StartUp, ADataFolderMadeAfterTheStartIsTakenBeforeTheFirstSave)
{
    TempDir temp;
    testing::ScopedEnv env;
    write_file(temp / "assente", "not a folder yet");
    env.set("APPDATA", utf8_text(temp / "assente" / "Roaming"));
    const fs::path data = data_folder();
    auto started = app::start_session(data);
    ASSERT_TRUE(started) << started.error();
    app::Startup startup = std::move(started).value();
    ASSERT_TRUE(startup.warning);

    fs::remove(temp / "assente");
    fs::create_directories(data);
    const AppState theirs = register_with_project("dell'altra copia");
    write_file(register_path(data), serialize_state(theirs));
    const auto second = app::start_session(data);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().starts_with("Velmora EU è già aperto con la cartella dati ")) << second.error();

    Session& session = *startup.session;
    session.state.projects.push_back({"Nuovo", 1765000000});
    {
        const auto elsewhere = platform::InstanceLock::acquire_file_only(data);
        ASSERT_EQ(elsewhere.state(), platform::InstanceLock::State::held) << elsewhere.error();
        const MaybeError refused = save_state(session);
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, "impossibile salvare " + display_path(register_path(data)) +
                                ": la cartella dati è ora aperta da un'altra copia di Velmora EU");
        EXPECT_EQ(read_file(register_path(data)), serialize_state(theirs));
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(data)) files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 2u);  // the register and the lock file, nothing set aside
    }
    // Free again: the folder is taken, the file this copy never read is set aside, not lost.
    const MaybeError saved = save_state(session);
    ASSERT_FALSE(saved) << *saved;
    EXPECT_EQ(load_register(data).state, session.state);
    EXPECT_EQ(platform::InstanceLock::acquire_file_only(data).state(), platform::InstanceLock::State::busy);
}

// A backup, sync or virus scanner reads the lock file sharing reading only while a copy
// starts: the copy holds the lock file all the same, so a copy on another machine sharing the
// folder is refused, and every save told ok is kept.
TEST(StartUp, AReaderOfTheLockFileKeepsACopyElsewhereOut)
{
    ONLY_ON_WINDOWS("other systems have no sharing modes");
#ifdef _WIN32
    TempDir temp;
    const fs::path data = temp / "data";
    fs::create_directories(data);
    write_file(data / platform::InstanceLock::file_name, "");
    HeldOpen reader(data / platform::InstanceLock::file_name, FILE_SHARE_READ);
    ASSERT_TRUE(reader.held());
    auto started = app::start_session(data);
    ASSERT_TRUE(started) << started.error();
    Session& here = *started.value().session;

    EXPECT_EQ(platform::InstanceLock::acquire_file_only(data).state(), platform::InstanceLock::State::busy);
    here.state.projects.push_back({"A-1", 1765000001});
    ASSERT_EQ(save_state(here), std::nullopt);
    reader.let_go();
    EXPECT_EQ(platform::InstanceLock::acquire_file_only(data).state(), platform::InstanceLock::State::busy);
    here.state.projects.push_back({"A-2", 1765000002});
    ASSERT_EQ(save_state(here), std::nullopt);
    EXPECT_EQ(load_register(data).state, here.state);
#endif
}

// A lock file that another program holds without sharing past the wait: the copy does not
// start without it, and says why; the register is left as it is.
TEST(StartUp, ALockFileHeldWithoutSharingRefusesTheStartAfterTheWait)
{
    ONLY_ON_WINDOWS("other systems have no sharing modes");
#ifdef _WIN32
    TempDir temp;
    const fs::path data = temp / "data";
    fs::create_directories(data);
    const AppState stored = register_with_project("salvato");
    write_file(register_path(data), serialize_state(stored));
    const fs::path file = data / platform::InstanceLock::file_name;
    write_file(file, "");
    HeldOpen holder(file);
    ASSERT_TRUE(holder.held());
    const auto refused = app::start_session(data);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "impossibile prendere il blocco di una sola copia di Velmora EU per la cartella dati " +
                                   display_path(data) + ": il file di blocco " + display_path(file) +
                                   " è aperto da un altro programma che non lo condivide: " +
                                   platform::os_error_text(platform::windows::windows_error(ERROR_SHARING_VIOLATION)));
    EXPECT_EQ(read_file(register_path(data)), serialize_state(stored));

    // Let go during the wait: the copy starts.
    std::thread letting_go = testing::let_go_after(holder, 200ms);
    const auto started = app::start_session(data);
    letting_go.join();
    ASSERT_TRUE(started) << started.error();
#endif
}

// The save at exit is asked for twice on Windows (at the end of the logon session, and when
// the loop has ended), and once more where the user ends the run: once it has saved, the next
// ask reads and writes nothing and gives the same outcome.
TEST(StartUp, TheSaveAtExitRunsOnce)
{
    TempDir temp;
    const fs::path data = temp / "dati";
    auto started = app::start_session(data);
    ASSERT_TRUE(started) << started.error();
    const app::Startup startup = std::move(started).value();
    startup.session->state.projects.push_back({"Nuovo", 1765000000});
    app::ExitSave exit_save(startup.session, startup.fingerprint_at_start);

    ASSERT_EQ(exit_save().error, std::nullopt);
    EXPECT_EQ(load_register(data).state, startup.session->state);
    // Gone after the first save: a second save would write it again.
    fs::remove(register_path(data));
    EXPECT_EQ(exit_save().error, std::nullopt);
    EXPECT_FALSE(fs::exists(register_path(data)));

    // A save at exit that could write nothing is tried again at the next ask.
    std::optional<app::ExitOutcome> failed;
    {
        platform::set_write_step_probe([](platform::WriteStep step) {
            return step == platform::WriteStep::flush ? std::make_error_code(std::errc::io_error) : std::error_code();
        });
        app::ExitSave failing(startup.session, startup.fingerprint_at_start);
        failed = failing();
        platform::set_write_step_probe(nullptr);
        EXPECT_EQ(failing().error, std::nullopt);
    }
    EXPECT_TRUE(failed->error.has_value());
    EXPECT_TRUE(failed->beside.empty());
    EXPECT_EQ(load_register(data).state, startup.session->state);

    // One whose register went beside "state.json" is not made again: the next ask gives its
    // outcome and writes no second file.
    startup.session->state.projects.push_back({"Altro", 1765000001});
    app::ExitSave beside(startup.session, startup.fingerprint_at_start);
    app::ExitOutcome first;
    {
        bool refused = false;
        // The register's replace fails; the file beside it goes through.
        platform::set_write_step_probe([&refused](platform::WriteStep step) {
            if (step != platform::WriteStep::replace || refused) return std::error_code();
            refused = true;
            return std::make_error_code(std::errc::io_error);
        });
        first = beside();
        platform::set_write_step_probe(nullptr);
    }
    ASSERT_TRUE(first.error.has_value());
    EXPECT_TRUE(first.error->starts_with("impossibile finalizzare " + display_path(register_path(data)) + ": "))
        << *first.error;
    ASSERT_FALSE(first.beside.empty());
    EXPECT_EQ(read_file(first.beside), serialize_state(startup.session->state));
    const app::ExitOutcome again = beside();
    EXPECT_EQ(again.beside, first.beside);
    std::size_t conflict_files = 0;
    for (const auto& entry : fs::directory_iterator(data)) {
        conflict_files += utf8_text(entry.path().filename()).starts_with("state.conflict-") ? 1 : 0;
    }
    EXPECT_EQ(conflict_files, 1u);
}

// Without an application-data folder (APPDATA; elsewhere XDG_DATA_HOME and HOME too) the
// register goes to "velmora-eu" in the temporary folder, made for this user alone: the copy
// starts there without a warning, its save lands there, and a later start takes the folder
// it made.
TEST(StartUp, WithoutAnApplicationDataFolderTheTemporaryFolderIsMadePrivateAndSavedTo)
{
    TempDir temp;
    testing::ScopedEnv env;
    env.unset("APPDATA");
#ifdef _WIN32
    env.set("TMP", utf8_text(temp.path()));
    env.set("TEMP", utf8_text(temp.path()));
#else
    env.unset("XDG_DATA_HOME");
    env.unset("HOME");
    env.set("TMPDIR", utf8_text(temp.path()));
#endif
    const Result<fs::path> chosen = startup_data_folder();
    ASSERT_TRUE(chosen) << chosen.error();
    const fs::path data = chosen.value();
    ASSERT_TRUE(fs::is_directory(data));
    EXPECT_TRUE(fs::equivalent(data, temp / "velmora-eu"));
    EXPECT_EQ(data, data_folder());
#ifdef _WIN32
    // Owned by this user, and nobody else named in its access list.
    const std::string security = testing::security_text(data);
    EXPECT_TRUE(security.starts_with("O:" + testing::user_sid_text() + "D:")) << security;
    for (const char* others : {";;;WD)", ";;;BU)", ";;;AU)"}) EXPECT_EQ(security.find(others), std::string::npos) << security;
#else
    struct stat st {};
    ASSERT_EQ(::lstat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif

    auto started = app::start_session(data);
    ASSERT_TRUE(started) << started.error();
    const app::Startup startup = std::move(started).value();
    EXPECT_FALSE(startup.warning) << *startup.warning;
    Session& session = *startup.session;
    session.state.projects.push_back({"Nuovo", 1765000000});
    const MaybeError saved = save_state(session);
    ASSERT_FALSE(saved) << *saved;
    EXPECT_EQ(load_register(data).state, session.state);

    // The folder it made passes its own check at the next start.
    const Result<fs::path> again = startup_data_folder();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), data);
}

// On Windows the temporary folder's "velmora-eu" that is already there is taken only when it is
// a folder, not a link, of this user's, and its access list lets no other user in (what is made
// inside takes its access from it). Otherwise the start is refused and says why.
TEST(StartUp, ATemporaryDataFolderThatIsNotTheUsersAloneIsRefused)
{
    ONLY_ON_WINDOWS("the POSIX cases are in the register file test");
#ifdef _WIN32
    TempDir temp;
    testing::ScopedEnv env;
    env.unset("APPDATA");
    env.set("TMP", utf8_text(temp.path()));
    env.set("TEMP", utf8_text(temp.path()));
    const fs::path folder = data_folder();
    ASSERT_TRUE(fs::equivalent(folder.parent_path(), temp.path()));
    const std::string refused = "nessuna cartella privata in cui salvare il registro: la cartella dei dati delle "
                                "applicazioni non è impostata e " + display_path(folder) + " ";
    const std::string others = refused + "è una cartella che anche altri utenti possono aprire";
    const std::string user = testing::user_sid_text();
    ASSERT_FALSE(user.empty());
    const std::string mine = "(A;OICI;FA;;;" + user + ")";
    struct Case {
        const char* label;
        std::function<bool()> make;  // false: the case cannot be made here
        std::string expected;        // the folder, or the refusal
    };
    // Made with the owner and access list of `descriptor`, when what is kept of it shows `shows`.
    const auto with = [&](const std::string& descriptor, const std::string& shows = "") {
        return [&folder, descriptor, shows] { return testing::make_folder_with(folder, descriptor, shows); };
    };
    const Case cases[] = {
        {"this user's alone", with("O:" + user + "D:P" + mine), utf8_text(folder)},
        {"as a user profile's folders",
         with("O:" + user + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)" + mine + "(A;OICIIO;GA;;;CO)"), utf8_text(folder)},
        {"the guests kept out", with("O:" + user + "D:P(D;OICI;FA;;;BG)" + mine), utf8_text(folder)},
        {"everyone may read", with("O:" + user + "D:P" + mine + "(A;OICI;FR;;;WD)", ";;;WD)"), others},
        {"the users of the computer may read", with("O:" + user + "D:P" + mine + "(A;OICI;FR;;;BU)", ";;;BU)"),
         others},
        {"no access list", with("O:" + user + "D:NO_ACCESS_CONTROL", "D:NO_ACCESS_CONTROL"), others},
        {"owned by the administrators", with("O:BAD:P(A;OICI;FA;;;BA)" + mine, "O:BAD:"),
         refused + "è una cartella di un altro utente"},
        {"a file",
         [&] {
             write_file(folder, "x");
             return true;
         },
         refused + "non è una cartella"},
        {"a link",
         [&] {
             fs::create_directories(temp / "mia");
             // Wine makes links that lead nowhere.
             const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
             const DWORD attributes = ::CreateSymbolicLinkW(folder.c_str(), (temp / "mia").c_str(), flags)
                                          ? ::GetFileAttributesW(folder.c_str())
                                          : INVALID_FILE_ATTRIBUTES;
             return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
         },
         refused + "è un collegamento"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::remove_folder_tree(folder.native());
        ::DeleteFileW(folder.c_str());
        fs::remove_all(temp / "mia");
        if (!c.make()) {
            std::cout << "not made here: " << c.label << '\n';
            continue;
        }
        const Result<fs::path> chosen = startup_data_folder();
        EXPECT_EQ(chosen ? utf8_text(chosen.value()) : chosen.error(), c.expected);
    }
    ::RemoveDirectoryW(folder.c_str());
#endif
}

// A data folder whose paths pass the classic 260-character limit of Windows: saved, saved
// again over the first file, and read back.
TEST(LongPaths, ARegisterPastTheClassicPathLimitIsSavedAndReadBack)
{
    TempDir temp;
    fs::path data = temp.path();
    while (data.native().size() <= 300) data /= "cartella-dei-dati-di-velmora-eu";
    ASSERT_GT(register_path(data).native().size(), 260u);

    ASSERT_FALSE(save_state(data, register_with_project("primo")));
    const AppState second = register_with_project("secondo");
    const MaybeError saved = save_state(data, second);
    ASSERT_FALSE(saved) << *saved;

    const RegisterLoad load = load_register(data);
    EXPECT_EQ(load.which, RegisterLoadCase::loaded) << load.detail;
    EXPECT_EQ(load.state, second);
}

}  // namespace
}  // namespace velmora
