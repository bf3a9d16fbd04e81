/*
 * Tests for the inbox poll, which takes the lower-case `.json` files waiting in the data folder's
 * inbox, moves them into a claim folder named after the poll's second, reads and checks each one,
 * records the operations in the register, and archives each file into `processed` or into
 * `rejected` beside a `.reason.txt`. Most tests use the `InboxTest` fixture, which gives each test
 * its own data folder and window. Some pass a `platform::FileOperations` subclass whose overridden
 * rename or read plays another program, or a failing disk, between the poll's steps. The tests
 * expect any failure to switch the automatic check off, save that setting, and leave the claimed
 * files to a later poll, so that each operation is recorded exactly once.
 */
#include "compliance/operations/inbox/inbox.h"

#include <gtest/gtest.h>

#include <functional>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "compliance/register/register_json.h"
#include "platform/os_error.h"
#include "support/fake_window.h"
#include "support/sample_registers.h"
#include "support/sessions.h"
#include "support/system_differences.h"
#include "support/test_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using platform::display_path;
using testing::FakeWindow;
using testing::posix_system;
using testing::read_file;
using testing::TempDir;
using testing::u8path;
using testing::utf8_text;
using testing::write_file;

// The second every poll is given unless a test says otherwise. It shows up as the `1785628800-`
// prefix of renamed archive files, as the claim folder's name and as the time in the events text.
constexpr std::uint64_t now = 1785628800;
// The list of accepted keys that follows every unknown-field reason, in the same order as the
// fields of the array form of an operation.
const std::string expected_keys =
    "expected one of `system`, `affectsPerson`, `humanOversight`, `aiInteraction`, `disclosure`, "
    "`publicAiContent`, `labelled`";

// Another program's hand in the inbox, played between the poll's own steps.
class RefusingMoves : public platform::FileOperations {
public:
    // Takes the file name to refuse.
    explicit RefusingMoves(std::string name) : name_(std::move(name)) {}
    // Any move whose source is named `name_` gets access denied, whatever its destination. Every
    // other move goes to the real rename.
    std::error_code rename_no_replace(const fs::path& from, const fs::path& to) const override
    {
        if (from.filename() == name_) return testing::access_denied();
        return platform::FileOperations::rename_no_replace(from, to);
    }

private:
    std::string name_;
};

// One file taken away after the listing: by its writer before the poll claims it, or from the
// claim folder before it is read.
class TakenBack : public platform::FileOperations {
public:
    // `before_claim` deletes the file just before its move out of the inbox. `before_read` deletes
    // it just before its contents are read.
    enum class When { before_claim, before_read };
    TakenBack(std::string name, When when) : name_(std::move(name)), when_(when) {}
    platform::BoundedRead read_regular_file(const fs::path& path, std::uintmax_t max_bytes) const override
    {
        // The file is deleted right before the base read, so the read finds nothing at the path it
        // was given.
        if (when_ == When::before_read && path.filename() == name_) fs::remove(path);
        return platform::FileOperations::read_regular_file(path, max_bytes);
    }
    std::error_code rename_no_replace(const fs::path& from, const fs::path& to) const override
    {
        // The test on the parent folder limits the deletion to the claim move out of `inbox`. The
        // later archive move from the claim folder is left alone.
        if (when_ == When::before_claim && from.filename() == name_ && from.parent_path().filename() == "inbox") {
            fs::remove(from);
        }
        return platform::FileOperations::rename_no_replace(from, to);
    }

private:
    std::string name_;
    When when_;
};

// Fixture with a session of its own under a temporary folder. The inbox, `processed` and
// `rejected` folders already exist.
class InboxTest : public ::testing::Test {
protected:
    InboxTest()
    {
        fs::create_directories(processed());
        fs::create_directories(rejected());
        // A marker status, so a test can see that a poll left the status text untouched.
        window.status_text_ = "prima";
    }

    fs::path inbox() const { return session.data_dir / "inbox"; }
    fs::path processed() const { return inbox() / "processed"; }
    fs::path rejected() const { return inbox() / "rejected"; }
    fs::path register_file() const { return session.data_dir / "state.json"; }
    // The claim folder of a poll at `now`. Polls at later seconds (`now + 3`) use a different
    // folder, and the tests still expect them to pick up files left claimed here.
    fs::path claimed() const { return inbox() / "claimed" / std::to_string(now); }

    // Polls with the default file operations and the fixed second `now`.
    void poll() { poll_inbox(&window, session, now); }

    AppState saved_register() const { return testing::saved_register(session.data_dir); }

    std::vector<std::string> sources() const { return testing::source_files(session); }

    TempDir temp;
    FakeWindow window;
    // Starts with monitoring on. `CheckOffReadsNothing` switches it off by hand.
    Session session = testing::monitoring_session(temp / "data");
};

// One inbox file, accepted with its operations or rejected with its reason.
struct FileCase {
    // Shown through `SCOPED_TRACE` when a case fails.
    std::string label;
    std::string name;
    // Creates the inbox entry at the given path: a file, a link, a folder, a FIFO or a socket.
    std::function<void(const fs::path& file)> make;
    int operations;      // -1: rejected
    std::string reason;  // "{path}" stands for the file's path in the inbox
    std::string shown;   // the reason in the rejected-files text, when not the same
    bool posix_only = false;  // a link (which a plain user cannot make on Windows), a FIFO or a socket
};

// Short name for writing a case's content from inside the makers.
void content(const fs::path& file, std::string_view text) { write_file(file, text); }

// A file last changed a minute ago, long done by its writer.
void make_old(const fs::path& file)
{
    // Errors are dropped into `ec`. `symlink_status` keeps a link's target untouched, and folders,
    // FIFOs and sockets are skipped.
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(file))) {
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(1), ec);
    }
}

void write_old(const fs::path& file, std::string_view text)
{
    write_file(file, text);
    make_old(file);
}

// Joins `times` copies of `piece`. Zero or fewer gives an empty string.
std::string repeat(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::vector<FileCase> file_cases()
{
    // Builds a maker that writes the fixed text `t`. The text is captured by value, so the maker
    // can run after the table is built.
    const auto text = [](std::string t) { return [t](const fs::path& f) { content(f, t); }; };
    // Some cases trace a rule. A duplicated key keeps its last value. 500 copies of "é" (1000
    // bytes) pass, but 501 JSON escapes of it fail, so the system-name limit counts decoded
    // characters and not bytes or escapes. 200 nested brackets fail at column 129, so nesting
    // depth is limited. A reason holding a newline and U+2028 goes unchanged into the reason file,
    // while the summary shows each as U+FFFD.
    return {
        {"one object", "evt.json", text(R"({"system": "a", "aiInteraction": true, "disclosure": false})"), 1, ""},
        {"array of three", "evt.json", text(R"([{"system": "a"}, {"system": "b"}, ["c", true, true]])"), 3, ""},
        {"empty array", "evt.json", text("[]"), 0, ""},
        {"duplicated key, last counts", "evt.json",
         text(R"({"system": "a", "disclosure": true, "disclosure": false})"), 1, ""},
        {"bad second element", "evt.json", text(R"([{"system": "a"}, {"system": "b", "nota": 1}])"), -1,
         "evento non valido: unknown field `nota`, " + expected_keys},
        {"unknown key", "evt.json", text(R"({"system": "a", "Labelled": true})"), -1,
         "evento non valido: unknown field `Labelled`, " + expected_keys},
        {"top-level string", "evt.json", text(R"("ciao")"), -1,
         "evento non valido: invalid type: string \"ciao\", expected struct EventInput"},
        {"top-level number", "evt.json", text("7"), -1,
         "evento non valido: invalid type: integer `7`, expected struct EventInput"},
        {"truncated JSON", "evt.json", text(R"({"system": "a",)"), -1,
         "JSON non valido: EOF while parsing a value at line 1 column 15"},
        {"invalid UTF-8", "evt.json", text("{\"system\": \"\xC3\x28\"}"), -1,
         "impossibile leggere {path}: stream did not contain valid UTF-8"},
        {"reason kept as it came, shown on one line", "evt.json", text(R"({"a\nb\u2028c": 1})"), -1,
         "evento non valido: unknown field `a\nb\u2028c`, " + expected_keys,
         "evento non valido: unknown field `a\uFFFD" "b\uFFFD" "c`, " + expected_keys},
        {"system of 500 characters", "evt.json",
         [](const fs::path& f) { content(f, R"({"system": ")" + repeat("\u00E9", 500) + R"("})"); }, 1, ""},
        {"system of 501 characters", "evt.json",
         [](const fs::path& f) { content(f, R"([{"system": "a"}, {"system": ")" + repeat("\\u00e9", 501) + R"("}])"); },
         -1, "nome del sistema troppo lungo: 501 caratteri (al massimo 500)"},
        {"deep nesting", "evt.json", text(std::string(200, '[') + std::string(200, ']')), -1,
         "JSON non valido: recursion limit exceeded at line 1 column 129"},
        {"too many operations", "evt.json",
         [](const fs::path& f) {
             std::string t = "[{}";
             // `t` already holds one `{}`, and the loop adds `inbox_file_operation_limit` more.
             // That is one over the limit, which gives the 1001 in the expected reason.
             for (std::size_t i = 1; i <= inbox_file_operation_limit; ++i) t += ",{}";
             content(f, t + "]");
         },
         -1, "troppe operazioni nel file: 1001 (al massimo 1000)"},
        {"exactly the size limit", "evt.json",
         [](const fs::path& f) {
             const std::string operation = R"({"system": "a"})";
             // Spaces pad the file to exactly `inbox_file_size_limit` bytes. Its acceptance shows
             // the limit is inclusive. The oversized case that follows has `limit + 2` bytes.
             content(f, operation + std::string(inbox_file_size_limit - operation.size(), ' '));
         },
         1, ""},
        {"oversized", "evt.json",
         [](const fs::path& f) { content(f, "{}" + std::string(inbox_file_size_limit, ' ')); }, -1,
         "impossibile leggere {path}: file troppo grande (più di 2 MiB)"},
        {"symbolic link", "evt.json",
         [](const fs::path& f) {
             // The target sits in the data folder, one level above the inbox, so the relative link
             // `../target.json` resolves to it.
             write_file(f.parent_path().parent_path() / "target.json", R"({"system": "a"})");
             fs::create_symlink("../target.json", f);
         },
         -1, "impossibile leggere {path}: non è un file regolare", "", true},
        {"folder", "evt.json", [](const fs::path& f) { fs::create_directories(f / "inside"); }, -1,
         "impossibile leggere {path}: non è un file regolare"},
        {"FIFO", "evt.json", [](const fs::path& f) { ASSERT_TRUE(testing::make_fifo(f)); }, -1,
         "impossibile leggere {path}: non è un file regolare", "", true},
        {"socket", "evt.json", [](const fs::path& f) { ASSERT_TRUE(testing::make_socket(f)); }, -1,
         "impossibile leggere {path}: non è un file regolare", "", true},
    };
}

// Each case runs in a fresh folder and session with monitoring on. The only file in the inbox is
// the case's entry, aged one minute.
TEST(InboxFiles, EachFileIsAcceptedOrRejectedWithItsReason)
{
    for (const FileCase& c : file_cases()) {
        // Links, FIFOs and sockets are skipped off POSIX systems.
        if (c.posix_only && !posix_system) continue;
        SCOPED_TRACE(c.label);
        TempDir dir;
        FakeWindow win;
        Session s;
        s.data_dir = dir / "data";
        s.state.settings.monitoring = true;
        const fs::path in = s.data_dir / "inbox";
        fs::create_directories(in);
        c.make(in / c.name);
        make_old(in / c.name);

        poll_inbox(&win, s, now);

        EXPECT_TRUE(s.state.settings.monitoring);
        // `symlink_status` makes a link left in the inbox count as still there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(in / c.name)));
        if (c.operations >= 0) {
            EXPECT_TRUE(fs::exists(in / "processed" / c.name));
            EXPECT_EQ(s.state.events.size(), static_cast<std::size_t>(c.operations));
            for (const auto& e : s.state.events) EXPECT_EQ(e.sourceFile, c.name);
            // The register is written only when at least one operation was recorded. The empty
            // array writes nothing and clears the status text.
            EXPECT_EQ(fs::exists(s.data_dir / "state.json"), c.operations > 0);
            if (c.operations == 0) {
                EXPECT_EQ(win.status_text_, "");
            }
            continue;
        }
        std::string reason = c.reason;
        // The reason names the file by its path in the inbox, though it was read from the claim
        // folder.
        if (auto at = reason.find("{path}"); at != std::string::npos) {
            reason.replace(at, 6, display_path(in / c.name));
        }
        // A rejected link is moved as the link itself, so `symlink_status` is needed to see it in
        // `rejected`.
        EXPECT_TRUE(fs::exists(fs::symlink_status(in / "rejected" / c.name)));
        // The reason file is named after the stem `evt`, not after `evt.json`.
        EXPECT_EQ(read_file(in / "rejected" / "evt.reason.txt"), reason);
        EXPECT_TRUE(s.state.events.empty());
        EXPECT_EQ(win.status_text_, "1 file rifiutati: controlla il motivo qui sotto.");
        // The summary line is the stem, a dash, then the reason as shown. That is the `shown` text
        // when a case gives one, otherwise the reason itself.
        EXPECT_EQ(s.rejected_summary, "evt — " + (c.shown.empty() ? reason : c.shown));
    }
}

// An absolute link to a file outside the data folder. The poll must reject the link and leave the
// target's contents unchanged.
TEST_F(InboxTest, LinkIsMovedItselfNeverFollowed)
{
    SKIP_ON_WINDOWS("a plain user cannot make symbolic links");
    write_file(temp / "segreto.json", R"({"system": "fuori"})");
    fs::create_symlink(temp / "segreto.json", inbox() / "evt.json");
    poll();
    EXPECT_TRUE(fs::is_symlink(rejected() / "evt.json"));
    EXPECT_EQ(read_file(temp / "segreto.json"), R"({"system": "fuori"})");
    EXPECT_TRUE(session.state.events.empty());
}

TEST_F(InboxTest, TextsAreRecordedAsReceivedAndShownOnOneLine)
{
    // The JSON escapes decode to a line feed, U+2028 and U+0085. They are stored in the event and
    // in the saved register as they are.
    write_file(inbox() / "ok.json", R"({"system": "chat\nfinto\u2028\u0085", "aiInteraction": true})");
    poll();
    ASSERT_EQ(session.state.events.size(), 1u);
    EXPECT_EQ(session.state.events[0].input.system, "chat\nfinto\u2028\u0085");
    EXPECT_EQ(saved_register().events, session.state.events);
    // Where the texts are shown, each record keeps to its line.
    EXPECT_EQ(window.events_text_, "1785628800 | chat\uFFFDfinto\uFFFD\uFFFD | RISULTATO SÌ (Operazione consentita)");
}

// Each rejected file keeps to its line too.
TEST_F(InboxTest, NamesAreRecordedAsReceivedAndShownOnOneLine)
{
    // Two files with control characters in their names. The one with a newline is rejected and the
    // one with `\x01` is accepted.
    SKIP_ON_WINDOWS("file names cannot hold control characters");
    write_file(inbox() / "riga\nnuova.json", "x");
    write_file(inbox() / "ok\x01.json", R"({"system": "chat"})");
    poll();
    ASSERT_EQ(session.state.events.size(), 1u);
    // The source name is recorded raw, with its control character.
    EXPECT_EQ(session.state.events[0].sourceFile, "ok\x01.json");
    EXPECT_EQ(saved_register().events, session.state.events);
    EXPECT_EQ(session.rejected_summary.find('\n'), std::string::npos) << session.rejected_summary;
    // In the summary, the rejected name's newline turns into U+FFFD, so the line stays whole.
    EXPECT_EQ(session.rejected_summary.rfind("riga\uFFFDnuova — JSON non valido: ", 0), 0u);
}

TEST_F(InboxTest, OperationsAreReadAsWritten)
{
    // The second operation uses the array form, seven values in field order: system,
    // affectsPerson, humanOversight, aiInteraction, disclosure, publicAiContent, labelled. So
    // "foto" has publicAiContent true and labelled false.
    write_file(inbox() / "evt.json",
               R"([{"system": "chat", "aiInteraction": true, "disclosure": true, "disclosure": false},)"
               R"( ["foto", null, null, null, null, true, false]])");
    poll();
    ASSERT_EQ(session.state.events.size(), 2u);
    const EventRecord& chat = session.state.events[0];
    EXPECT_EQ(chat.occurredAt, now);
    // The repeated `disclosure` key ends as false, its last value. Keys not given stay `nullopt`.
    EXPECT_EQ(chat.input, (EventInput{"chat", std::nullopt, std::nullopt, true, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(chat.verdict, "ATTENZIONE");
    EXPECT_EQ(chat.severity, "medium");
    const EventRecord& photo = session.state.events[1];
    EXPECT_EQ(photo.input.system, "foto");
    // Public AI content that is not labelled yields this single reason.
    EXPECT_EQ(photo.reasons, std::vector<std::string>{"Contenuto AI pubblico non etichettato (AI Act art. 50)"});
    EXPECT_EQ(window.status_text_, "2 operazioni verificate dalla cartella inbox.");
    EXPECT_EQ(saved_register().events, session.state.events);
}

TEST_F(InboxTest, TakesOnlyLowerCaseJsonNamesInCodePointOrder)
{
    // Upper case sorts before lower case; names differing only in case are one file on Windows.
    for (const char* name : {"b.json", "C.json", "9.json", "10.json", "évento.json"}) {
        // `u8path` keeps "é" as UTF-8 on every platform.
        write_file(inbox() / u8path(name), R"({"system": "s"})");
    }
    // None of these names ends exactly in lower-case `.json`, so the poll must leave each one in
    // the inbox unchanged.
    for (const char* name : {"evento.JSON", "evento.txt", "evento.json.bak"}) write_file(inbox() / name, "{}");
    poll();
    // The order is by code point: "1" (0x31) before "9", digits before "C", "C" before "b", and
    // "é" (U+00E9) after every ASCII name.
    EXPECT_EQ(sources(), (std::vector<std::string>{"10.json", "9.json", "C.json", "b.json", "évento.json"}));
    for (const char* name : {"evento.JSON", "evento.txt", "evento.json.bak"}) {
        EXPECT_EQ(read_file(inbox() / name), "{}") << name;
    }
    EXPECT_EQ(read_file(processed() / u8path("évento.json")), R"({"system": "s"})");
}

TEST_F(InboxTest, AcceptedAndRejectedTogether)
{
    // An older reason, aged one hour, so the new one sorts ahead of it in the summary.
    write_file(rejected() / "vecchio.reason.txt", "motivo vecchio");
    fs::last_write_time(rejected() / "vecchio.reason.txt", fs::file_time_type::clock::now() - std::chrono::hours(1));
    write_file(inbox() / "a.json", R"([{"system": "x"}, {"system": "y"}])");
    // Aged, truncated JSON, so `b.json` is rejected.
    write_old(inbox() / "b.json", "{");
    poll();
    EXPECT_EQ(window.status_text_, "2 operazioni verificate; 1 file rifiutati.");
    // The summary lists reasons newest first. The reason written by this poll comes before
    // `vecchio`.
    EXPECT_EQ(session.rejected_summary,
              "b — JSON non valido: EOF while parsing an object at line 1 column 1\nvecchio — motivo vecchio");
    EXPECT_EQ(saved_register().events.size(), 2u);
}

// The rejected-files text after each poll is what a fresh look at the folder gives, also when
// reason files were removed or added by hand in between.
TEST_F(InboxTest, RejectedFilesTextFollowsTheFolder)
{
    // Loads the rejected lines from the folder before the first poll.
    session.rejected_lines = list_rejected_lines(session.data_dir);
    const auto expect_fresh = [&] {
        EXPECT_EQ(session.rejected_summary, format_rejected_files(list_rejected_files(session.data_dir)));
    };
    // Each round adds a broken file and polls at its own second, so each poll gets a distinct
    // claim folder.
    for (int poll_number = 0; poll_number < 14; ++poll_number) {
        SCOPED_TRACE(poll_number);
        write_file(inbox() / ("rotto-" + std::to_string(poll_number) + ".json"), "x");
        // A reason deleted by hand at round 5, and one written by hand at round 9, must both show
        // in the next summary.
        if (poll_number == 5) fs::remove(rejected() / "rotto-1.reason.txt");
        if (poll_number == 9) write_file(rejected() / "a-mano.reason.txt", "scritto a mano");
        poll_inbox(&window, session, now + 3 * poll_number);
        expect_fresh();
    }
    EXPECT_EQ(session.rejected_summary.substr(0, session.rejected_summary.find('\n')),
              "rotto-13 — JSON non valido: expected value at line 1 column 1");
    EXPECT_NE(session.rejected_summary.find("a-mano — scritto a mano"), std::string::npos);
}

TEST_F(InboxTest, CheckOffReadsNothing)
{
    // With monitoring off, the poll must not move, read or record anything, and must leave the
    // status alone.
    session.state.settings.monitoring = false;
    write_file(inbox() / "evt.json", R"({"system": "a"})");
    poll();
    EXPECT_TRUE(fs::exists(inbox() / "evt.json"));
    EXPECT_TRUE(session.state.events.empty());
    EXPECT_FALSE(fs::exists(register_file()));
    EXPECT_EQ(window.status_text_, "prima");
}

TEST_F(InboxTest, NothingToDoSavesNothing)
{
    // Only a non-`.json` file, so the poll has nothing to record, saves no register and leaves the
    // status alone.
    write_file(inbox() / "nota.txt", "x");
    poll();
    EXPECT_FALSE(fs::exists(register_file()));
    EXPECT_EQ(window.status_text_, "prima");
    EXPECT_TRUE(session.state.settings.monitoring);
}

TEST_F(InboxTest, NameCollisionsKeepEveryFile)
{
    // Both the plain name and the prefixed name are taken in `processed`, so the next free choice
    // is the `-2-` form.
    write_file(processed() / "evt.json", "primo");
    write_file(processed() / "1785628800-evt.json", "secondo");
    write_file(rejected() / "bad.reason.txt", "motivo precedente");
    write_file(inbox() / "evt.json", R"({"system": "terzo"})");
    write_file(inbox() / "bad.json", "x");
    poll();
    EXPECT_EQ(read_file(processed() / "evt.json"), "primo");
    EXPECT_EQ(read_file(processed() / "1785628800-evt.json"), "secondo");
    EXPECT_EQ(read_file(processed() / "1785628800-2-evt.json"), R"({"system": "terzo"})");
    // The record keeps the inbox name, not the archive name.
    EXPECT_EQ(sources(), std::vector<std::string>{"evt.json"});
    // A reason file already there counts as taken: the rejected file gets a new name.
    EXPECT_EQ(read_file(rejected() / "bad.reason.txt"), "motivo precedente");
    // `rejected/bad.json` is free, but `bad.reason.txt` is taken, so the file and its reason move
    // together to the prefixed name pair.
    EXPECT_EQ(read_file(rejected() / "1785628800-bad.json"), "x");
    EXPECT_EQ(read_file(rejected() / "1785628800-bad.reason.txt").rfind("JSON non valido: ", 0), 0u);
}

// One way for `b.json` to vanish, and what the poll should record and show afterwards.
struct VanishingCase {
    const char* label;
    const char* content;  // of b.json
    TakenBack::When when;
    std::vector<std::string> recorded;
    const char* status;
};

TEST_F(InboxTest, AFileGoneBeforeItIsReadIsPassedOver)
{
    const char* valid = R"({"system": "b"})";
    // All four cases expect the same result. A file that vanishes at either step is not recorded,
    // archived or given a reason, and the check stays on.
    const VanishingCase cases[] = {
        {"valid, gone before its claim", valid, TakenBack::When::before_claim, {"a.json", "c.json"},
         "2 operazioni verificate dalla cartella inbox."},
        {"valid, gone before its read", valid, TakenBack::When::before_read, {"a.json", "c.json"},
         "2 operazioni verificate dalla cartella inbox."},
        {"refused, gone before its claim", "x", TakenBack::When::before_claim, {"a.json", "c.json"},
         "2 operazioni verificate dalla cartella inbox."},
        {"refused, gone before its read", "x", TakenBack::When::before_read, {"a.json", "c.json"},
         "2 operazioni verificate dalla cartella inbox."},
    };
    for (const VanishingCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Events are cleared each round, so `sources()` lists only this round's records.
        session.state.events.clear();
        write_file(inbox() / "a.json", R"({"system": "a"})");
        write_file(inbox() / "b.json", c.content);
        write_file(inbox() / "c.json", R"({"system": "c"})");
        poll_inbox(&window, session, now, TakenBack("b.json", c.when));

        EXPECT_TRUE(session.state.settings.monitoring);
        EXPECT_EQ(window.status_text_, c.status);
        EXPECT_EQ(sources(), c.recorded);
        EXPECT_EQ(saved_register().events, session.state.events);
        EXPECT_FALSE(fs::exists(processed() / "b.json"));
        EXPECT_FALSE(fs::exists(rejected() / "b.reason.txt"));
        for (const char* name : {"a.json", "c.json"}) {
            EXPECT_FALSE(fs::exists(inbox() / name)) << name;
            // Removing the archived `a.json` and `c.json` keeps the next round from hitting name
            // collisions.
            fs::remove(processed() / name);
        }
        EXPECT_EQ(files_waiting(session.data_dir), 0u);
        // The claim folder for this second is expected to be gone once the poll is over.
        EXPECT_FALSE(fs::exists(inbox() / "claimed" / std::to_string(now)));
    }
}

// One run: the name's length in bytes, whether the file is refused, and whether the archive
// already has a file of that name.
struct LongNameCase {
    std::size_t bytes;  // of the inbox name
    bool refused;
    bool collides;
};

// A name of the given length: "è" (two bytes) throughout, so any cut may fall inside a
// character, and ".json".
std::string long_name(std::size_t bytes)
{
    // Takes off the five bytes of `.json`. An odd stem starts with one "x", so the byte count
    // comes out exact. Example: 250 gives a stem of 245, that is "x" plus 122 copies of "è" (244
    // bytes), and 250 bytes in all. `bytes` must be at least 5.
    const std::size_t stem = bytes - 5;
    std::string name = stem % 2 == 1 ? "x" : "";
    for (std::size_t i = 0; i < stem / 2; ++i) name += "\u00E8";
    return name + ".json";
}

TEST_F(InboxTest, LongNamesAreArchivedWithinTheNameLimitAndNeverStallTheCheck)
{
    // Lengths from 245 to 255 bytes. Refused runs come with and without a colliding file. Accepted
    // runs all come with one.
    const LongNameCase cases[] = {
        {245, false, true}, {249, false, true}, {250, false, true}, {255, false, true},
        {245, true, true},  {249, true, true},  {250, true, true},  {255, true, true},
        {249, true, false}, {250, true, false}, {255, true, false},
    };
    for (const LongNameCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.refused ? " refused" : " accepted") +
                     (c.collides ? ", colliding" : ""));
        const std::string name = long_name(c.bytes);
        ASSERT_EQ(name.size(), c.bytes);
        const fs::path folder = c.refused ? rejected() : processed();
        // The target folder is emptied each run, so only this run's files are counted.
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.collides) write_file(folder / u8path(name), "già qui");
        session.state.events.clear();

        // Twice in the same second: the second file needs a further free name. (A register
        // holding this second's record of the name would keep the second file waiting for the
        // next second; each round starts from an empty one.)
        std::size_t records = 0;
        // Both rounds poll at the same second, so the second round's file must find a different
        // free name from the first's.
        for (int round = 0; round < 2; ++round) {
            write_file(inbox() / u8path(name), c.refused ? "x" : R"({"system": "s"})");
            poll();
            EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
            EXPECT_FALSE(fs::exists(inbox() / u8path(name)));
            for (const EventRecord& e : session.state.events) EXPECT_EQ(e.sourceFile, name);
            records += session.state.events.size();
            session.state.events.clear();
        }
        EXPECT_EQ(records, c.refused ? 0u : 2u);

        std::vector<std::string> archived;
        std::size_t reasons = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string found = utf8_text(entry.path().filename());
            EXPECT_LE(found.size(), platform::file_name_max) << found;
            EXPECT_TRUE(platform::valid_utf8(found)) << found;
            if (found.ends_with(".reason.txt")) {
                ++reasons;
            } else if (found != name || !c.collides) {
                archived.push_back(found);
            }
        }
        // Exactly one archived file per round, whatever cutting the names needed.
        ASSERT_EQ(archived.size(), 2u);
        EXPECT_EQ(reasons, c.refused ? 2u : 0u);
        for (const std::string& found : archived) {
            EXPECT_TRUE(found.ends_with(".json")) << found;
            // The time prefix and the start of the name stay.
            if (found != name) {
                EXPECT_EQ(found.rfind("1785628800-", 0), 0u) << found;
            }
            // At least the first 100 bytes of the inbox name survive in the archive name.
            EXPECT_NE(found.find(name.substr(0, 100)), std::string::npos) << found;
            if (c.refused) {
                // Maps `x.json` to `x.reason.txt`, the reason file paired with each archived file.
                const fs::path reason = (folder / u8path(found)).replace_extension("reason.txt");
                EXPECT_EQ(read_file(reason), "JSON non valido: expected value at line 1 column 1") << found;
            }
        }
        if (c.collides) {
            EXPECT_EQ(read_file(folder / u8path(name)), "già qui");
        }
    }
}

TEST(ArchiveDestination, ChoosesAFreeName)
{
    TempDir dir;
    const fs::path folder = dir.path();
    // The plain name when nothing is in the way.
    EXPECT_EQ(archive_destination(folder, "evt.json", now), folder / "evt.json");
    write_file(folder / "evt.reason.txt", "");
    // A reason file with the same stem already makes the plain name taken.
    EXPECT_EQ(archive_destination(folder, "evt.json", now), folder / "1785628800-evt.json");
    write_file(folder / "1785628800-evt.json", "");
    // Then the time prefix with a counter, starting at 2.
    EXPECT_EQ(archive_destination(folder, "evt.json", now), folder / "1785628800-2-evt.json");
    SKIP_ON_WINDOWS("a plain user cannot make symbolic links");
    fs::create_symlink("nowhere", folder / "1785628800-2-evt.json");  // a dangling link is something too
    EXPECT_EQ(archive_destination(folder, "evt.json", now), folder / "1785628800-3-evt.json");
}

// Refuses the moves of one file name into one folder.
class RefusingMovesInto : public platform::FileOperations {
public:
    // Refuses only when both the file name and the destination folder match. So one case can block
    // the claim and another can block only the move into `processed`.
    RefusingMovesInto(std::string name, fs::path folder) : name_(std::move(name)), folder_(std::move(folder)) {}
    std::error_code rename_no_replace(const fs::path& from, const fs::path& to) const override
    {
        if (from.filename() == name_ && to.parent_path() == folder_) return testing::access_denied();
        return platform::FileOperations::rename_no_replace(from, to);
    }

private:
    std::string name_;
    fs::path folder_;
};

TEST_F(InboxTest, FailedMovePartWayRecordsEachOperationOnce)
{
    struct Case {
        const char* label;
        // Only this destination refuses `b.json`. Its claim and its archive are each blocked in
        // turn.
        fs::path refused_into;  // where b.json may not go
        fs::path from;          // where b.json was
        std::vector<std::string> recorded_before;
    };
    const Case cases[] = {
        // Nothing is recorded before every file of the poll is claimed and read.
        {"its claim", claimed(), inbox() / "b.json", {}},
        // The records are saved before the first file is archived.
        {"its archive", processed(), claimed() / "b.json", {"a.json", "b.json", "c.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        session.state.events.clear();
        session.state.settings.monitoring = true;
        for (const char* name : {"a.json", "b.json", "c.json"}) {
            fs::remove(processed() / name);
            write_file(inbox() / name, std::string(R"({"system": ")") + name + R"("})");
        }
        poll_inbox(&window, session, now, RefusingMovesInto("b.json", c.refused_into));

        // The status names the source, the intended destination and the system's text for the
        // error.
        EXPECT_EQ(window.status_text_, "Controllo automatico fermato: impossibile archiviare " + display_path(c.from) +
                                           " in " + display_path(c.refused_into / "b.json") + ": " +
                                           platform::os_error_text(testing::access_denied()));
        // The check is switched off, both in memory and in the saved register.
        EXPECT_FALSE(session.state.settings.monitoring);
        EXPECT_EQ(sources(), c.recorded_before);
        const AppState saved = saved_register();
        EXPECT_EQ(saved.events, session.state.events);
        EXPECT_FALSE(saved.settings.monitoring);

        // Switched on again, a later second: every operation once, every file archived.
        toggle_automatic_check(&window, session);
        poll_inbox(&window, session, now + 3);
        EXPECT_EQ(sources(), (std::vector<std::string>{"a.json", "b.json", "c.json"}));
        EXPECT_EQ(saved_register().events, session.state.events);
        EXPECT_EQ(files_waiting(session.data_dir), 0u);
        for (const char* name : {"a.json", "b.json", "c.json"}) EXPECT_TRUE(fs::exists(processed() / name)) << name;
    }
}

TEST_F(InboxTest, FailedReasonFileStopsTheCheckAndLeavesNoTemporaryFile)
{
    // The reason's temporary file cannot be made (a folder in its way): the check stops and the
    // refused file waits, claimed, for the next poll.
    fs::create_directories(claimed() / "0.reason.tmp" / "occupato");
    write_file(inbox() / "bad.json", "x");
    write_file(inbox() / "ok.json", "{}");
    poll();
    EXPECT_EQ(window.status_text_.rfind("Controllo automatico fermato: impossibile creare " +
                                            display_path(claimed() / "0.reason.tmp") + ": ",
                                        0),
              0u)
        << window.status_text_;
    EXPECT_TRUE(fs::exists(claimed() / "bad.json"));
    // `ok.json` is still in the inbox, not claimed, after the stop.
    EXPECT_TRUE(fs::exists(inbox() / "ok.json"));
    EXPECT_FALSE(saved_register().settings.monitoring);
    // No summary, because no reason file was finished.
    EXPECT_EQ(session.rejected_summary, "");

    fs::remove_all(claimed() / "0.reason.tmp");
    toggle_automatic_check(&window, session);
    poll_inbox(&window, session, now + 3);
    EXPECT_EQ(window.status_text_, "1 operazioni verificate; 1 file rifiutati.");
    EXPECT_EQ(read_file(rejected() / "bad.reason.txt"), "JSON non valido: expected value at line 1 column 1");
    EXPECT_TRUE(fs::exists(processed() / "ok.json"));
    EXPECT_EQ(files_waiting(session.data_dir), 0u);
    // No `.tmp` entry remains anywhere under the inbox, claim folders included.
    for (const auto& entry : fs::recursive_directory_iterator(inbox())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

#ifndef _WIN32
// (The file size limit is a POSIX facility.)
TEST_F(InboxTest, AReasonFileThatFailsPartWayLeavesNoTemporaryFile)
{
    write_file(inbox() / "bad.json", "x");
    // Files may grow to 8 bytes: the reason's write fails after its temporary file is made.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process.
    // The handler and the limit are put back right after the poll.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // The reason text is longer than 8 bytes, so its write fails after the temporary file already
    // exists.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    poll();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(window.status_text_.rfind("Controllo automatico fermato: impossibile scrivere " +
                                            display_path(claimed() / "0.reason.tmp") + ": ",
                                        0),
              0u)
        << window.status_text_;
    // The half-written temporary file is removed, and the refused file stays claimed.
    EXPECT_FALSE(fs::exists(claimed() / "0.reason.tmp"));
    EXPECT_TRUE(fs::exists(claimed() / "bad.json"));
}
#endif

TEST_F(InboxTest, FolderFailureStopsTheCheck)
{
    // A fresh data folder whose `inbox` is a regular file, so creating the inbox folder fails.
    session.data_dir = temp / "other";
    write_file(session.data_dir / "inbox", "un file, non una cartella");
    poll();
    EXPECT_EQ(window.status_text_.rfind("Controllo automatico fermato: impossibile creare " +
                                            display_path(session.data_dir / "inbox") + ": ",
                                        0),
              0u)
        << window.status_text_;
    EXPECT_FALSE(session.state.settings.monitoring);
}

TEST_F(InboxTest, FailedSaveLeavesTheFilesForTheNextPoll)
{
    // A full register: the poll's records push the oldest out, and must bring them back.
    session.state.events = testing::register_with_events(max_events).events;
    const std::vector<EventRecord> before = session.state.events;
    // A non-empty folder in place of the register file makes the save fail.
    fs::create_directories(register_file() / "occupied");
    write_file(inbox() / "evt.json", R"({"system": "a"})");
    write_file(inbox() / "bad.json", "x");
    poll();
    EXPECT_EQ(window.status_text_.rfind("Controllo automatico fermato: impossibile finalizzare ", 0), 0u)
        << window.status_text_;
    EXPECT_FALSE(session.state.settings.monitoring);
    // Nothing is recorded, so both files wait, claimed, for the next poll: no operation
    // twice, none lost.
    EXPECT_EQ(session.state.events, before);
    EXPECT_TRUE(fs::exists(claimed() / "evt.json"));
    EXPECT_TRUE(fs::exists(claimed() / "bad.json"));

    fs::remove_all(register_file());
    toggle_automatic_check(&window, session);
    EXPECT_EQ(window.status_text_,
              "Controllo automatico attivato: Velmora EU ora aspetta file dai progetti collegati.");
    poll_inbox(&window, session, now + 3);
    EXPECT_EQ(window.status_text_, "1 operazioni verificate; 1 file rifiutati.");
    ASSERT_EQ(session.state.events.size(), max_events);
    // With one operation added to a full register, `before[0]` drops out and `before[1]` becomes
    // the oldest.
    EXPECT_EQ(session.state.events.front(), before[1]);
    EXPECT_EQ(session.state.events.back().sourceFile, "evt.json");
    EXPECT_EQ(files_waiting(session.data_dir), 0u);
    const AppState saved = saved_register();
    EXPECT_EQ(saved.events, session.state.events);
    EXPECT_TRUE(saved.settings.monitoring);
}

TEST_F(InboxTest, ToggleAlternatesAndAFailedSaveStillSwitches)
{
    // Starts from off, so the first toggle switches the check on and the second switches it off,
    // and that state is saved.
    session.state.settings.monitoring = false;
    toggle_automatic_check(&window, session);
    EXPECT_EQ(window.status_text_,
              "Controllo automatico attivato: Velmora EU ora aspetta file dai progetti collegati.");
    toggle_automatic_check(&window, session);
    EXPECT_EQ(window.status_text_, "Controllo automatico disattivato.");
    EXPECT_FALSE(saved_register().settings.monitoring);

    fs::remove(register_file());
    // The register path is now a folder, so the next toggle's save fails.
    fs::create_directories(register_file() / "occupied");
    toggle_automatic_check(&window, session);
    EXPECT_EQ(window.status_text_.rfind("ERRORE: ", 0), 0u) << window.status_text_;
    // The setting still flips in memory, and the status reports the error.
    EXPECT_TRUE(session.state.settings.monitoring);
}

TEST_F(InboxTest, GoneWindowDoesNothing)
{
    write_file(inbox() / "evt.json", "{}");
    // A null window: neither the poll nor the toggle touches the inbox or the setting.
    poll_inbox(nullptr, session, now);
    toggle_automatic_check(nullptr, session);
    EXPECT_TRUE(fs::exists(inbox() / "evt.json"));
    EXPECT_TRUE(session.state.settings.monitoring);
}

TEST(RejectedFiles, TenNewestReasonsFirstOneLineEach)
{
    TempDir dir;
    const fs::path folder = dir / "inbox" / "rejected";
    // Reasons dated a day back, one minute apart, so their order is known.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (int i = 0; i < 12; ++i) {
        const fs::path file = folder / ("f" + std::to_string(i) + ".reason.txt");
        // The leading spaces and the trailing newline are expected to be trimmed.
        write_file(file, "  motivo " + std::to_string(i) + "\n");
        fs::last_write_time(file, base + std::chrono::minutes(i));
    }
    write_file(folder / "nota.reason.reason.txt", "riga uno\nriga due");
    // The newest dated reason, two hours after the base. Its stem shows as "nota", and its newline
    // shows as U+FFFD (bytes EF BF BD).
    fs::last_write_time(folder / "nota.reason.reason.txt", base + std::chrono::hours(2));
    write_file(folder / "f99.json", "not a reason");
    if (posix_system) fs::create_symlink("/etc/hostname", folder / "link.reason.txt");
    // A Latin-1 byte, not valid UTF-8. Though written last, it is not in the first line.
    write_file(folder / "latin1.reason.txt", "caff\xE8");

    const std::vector<std::string> lines = list_rejected_files(dir.path());
    // Capped at ten: "nota" followed by f11 down to f3.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "nota — riga uno\xEF\xBF\xBDriga due");
    EXPECT_EQ(lines[1], "f11 — motivo 11");
    EXPECT_EQ(lines[9], "f3 — motivo 3");
    EXPECT_EQ(format_rejected_files({lines[1], lines[2]}), "f11 — motivo 11\nf10 — motivo 10");
    // An empty list formats as the no-rejected-files text. Several lines are joined with newlines.
    EXPECT_EQ(format_rejected_files({}), "Nessun file rifiutato.");
    // A data folder with no `rejected` folder gives an empty list.
    EXPECT_TRUE(list_rejected_files(dir / "missing").empty());
}

}  // namespace
}  // namespace velmora
