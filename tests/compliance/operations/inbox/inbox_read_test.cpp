/*
 * Checks how one poll of the inbox turns a single JSON file into recorded operations, or refuses
 * the whole file with a reason. A table of cases builds each file, link, folder, FIFO or socket
 * under the inbox and ages it. It then runs poll_inbox once and checks the outcome. An accepted
 * file moves to processed and adds one event per operation; a refused one moves to rejected beside
 * a reason file, and its reason shows in the status and summary. The fixture tests that follow
 * cover a cut-off file dated far from now, a link that is moved but not followed, and texts and
 * names that are stored as received but shown on one line.
 */
#include "compliance/operations/inbox/inbox_fixture.h"

namespace velmora {
namespace {

// Every unknown-field reason ends with this list of the accepted field names, so the cases append
// it rather than repeat it.
const std::string expected_keys =
    "expected one of `system`, `affectsPerson`, `humanOversight`, `aiInteraction`, `disclosure`, "
    "`publicAiContent`, `labelled`";

// One inbox file, accepted with its operations or rejected with its reason.
struct FileCase {
    std::string label;
    // Every case uses evt.json, and the test depends on that because it reads
    // rejected/evt.reason.txt by that fixed name.
    std::string name;
    // Builds the entry at the given inbox path; it may make a folder, link, FIFO or socket instead
    // of a regular file.
    std::function<void(const fs::path& file)> make;
    int operations;      // -1: rejected
    std::string reason;  // "{path}" stands for the file's path in the inbox
    std::string shown;   // the reason in the rejected-files text, when not the same
    bool posix_only = false;  // a link (which a plain user cannot make on Windows), a FIFO or a socket
};

void content(const fs::path& file, std::string_view text) { write_file(file, text); }

// Returns piece joined to itself times times, or an empty string when times is zero or less; for
// example repeat("ab", 3) gives "ababab".
std::string repeat(std::string_view piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::vector<FileCase> file_cases()
{
    // The inner lambda copies t by value, so each case's builder keeps its own text after
    // file_cases returns.
    const auto text = [](std::string t) { return [t](const fs::path& f) { content(f, t); }; };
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
             // Starts with one empty object and appends inbox_file_operation_limit more, giving
             // limit + 1 operations; with a limit of 1000 that is the 1001 in the reason.
             std::string t = "[{}";
             for (std::size_t i = 1; i <= inbox_file_operation_limit; ++i) t += ",{}";
             content(f, t + "]");
         },
         -1, "troppe operazioni nel file: 1001 (al massimo 1000)"},
        {"exactly the size limit", "evt.json",
         [](const fs::path& f) {
             // Pads one valid operation with spaces up to exactly inbox_file_size_limit bytes;
             // since it is accepted, the limit is inclusive, while the oversized case is limit + 2
             // bytes.
             const std::string operation = R"({"system": "a"})";
             content(f, operation + std::string(inbox_file_size_limit - operation.size(), ' '));
         },
         1, ""},
        {"oversized", "evt.json",
         [](const fs::path& f) { content(f, "{}" + std::string(inbox_file_size_limit, ' ')); }, -1,
         "impossibile leggere {path}: file troppo grande (più di 2 MiB)"},
        {"symbolic link", "evt.json",
         [](const fs::path& f) {
             // The target sits outside the inbox and the link is relative, so a poll that followed
             // it would read a valid operation; the refusal shows that it does not.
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

TEST(InboxFiles, EachFileIsAcceptedOrRejectedWithItsReason)
{
    for (const FileCase& c : file_cases()) {
        // Cases for links, FIFOs and sockets only run where posix_system holds.
        if (c.posix_only && !posix_system) continue;
        SCOPED_TRACE(c.label);
        // A fresh folder, window and session for each case keep one case's files and events out of
        // the next.
        TempDir dir;
        FakeWindow win;
        Session s;
        s.data_dir = dir / "data";
        s.state.settings.monitoring = true;
        const fs::path in = s.data_dir / "inbox";
        fs::create_directories(in);
        c.make(in / c.name);
        // Dates the entry back so that a truncated file is refused at once instead of waiting for
        // its writer.
        make_old(in / c.name);

        poll_inbox(&win, s, now);

        // A refused file does not stop the automatic check; only failures such as a failed save
        // do.
        EXPECT_TRUE(s.state.settings.monitoring);
        // symlink_status is used so that a link, or a link left dangling, still counts as present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(in / c.name)));
        if (c.operations >= 0) {
            EXPECT_TRUE(fs::exists(in / "processed" / c.name));
            EXPECT_EQ(s.state.events.size(), static_cast<std::size_t>(c.operations));
            for (const auto& e : s.state.events) EXPECT_EQ(e.sourceFile, c.name);
            // The register is written only when at least one operation was recorded; an empty
            // array saves nothing and sets no status.
            EXPECT_EQ(fs::exists(s.data_dir / "state.json"), c.operations > 0);
            if (c.operations == 0) {
                EXPECT_EQ(win.status_text_, "");
            }
            continue;
        }
        std::string reason = c.reason;
        // Replaces the first "{path}" (6 characters) with the display form of the file's inbox
        // path, because refusals of unreadable files name the file.
        if (auto at = reason.find("{path}"); at != std::string::npos) {
            reason.replace(at, 6, display_path(in / c.name));
        }
        EXPECT_TRUE(fs::exists(fs::symlink_status(in / "rejected" / c.name)));
        // The reason file takes the refused file's stem plus ".reason.txt" and holds the reason
        // exactly, newlines included.
        EXPECT_EQ(read_file(in / "rejected" / "evt.reason.txt"), reason);
        EXPECT_TRUE(s.state.events.empty());
        EXPECT_EQ(win.status_text_, "1 file rifiutati: controlla il motivo qui sotto.");
        // The summary line is "stem — reason", but when shown is set it uses shown, where line
        // breaks and U+2028 become U+FFFD.
        EXPECT_EQ(s.rejected_summary, "evt — " + (c.shown.empty() ? reason : c.shown));
    }
}

// A text cut short waits for its writer only while its last change is a moment ago: dated long
// ago, or ahead of now by a writer with a wrong clock, it is refused with its reason on the
// first poll instead of staying in the inbox until that date.
TEST_F(InboxTest, ACutOffFileDatedAwayFromNowIsRefusedOnTheFirstPoll)
{
    const auto current = static_cast<std::int64_t>(now_unix_seconds());
    // A 365-day year is enough here; the cases only need dates clearly away from now.
    const std::int64_t year = 365 * 24 * 3600;
    struct Case {
        const char* label;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {"a minute ago", current - 60},
        {"a minute ahead", current + 60},
        {"five years ahead", current + 5 * year},
        {"in 2300, past 64-bit nanoseconds", 10'413'792'000},
    };
    // Each case gets its own name (op-1, op-2, …), so one case's rejected files cannot satisfy the
    // next case's checks.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "op-" + std::to_string(++n);
        const fs::path file = inbox() / (name + ".json");
        write_file(file, R"({"system": "a",)");
        // Without the set date the case would test a fresh file, which waits instead of being
        // refused.
        ASSERT_TRUE(testing::set_modified_seconds(file, c.seconds));
        poll();
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(read_file(rejected() / (name + ".json")), R"({"system": "a",)");
        EXPECT_EQ(read_file(rejected() / (name + ".reason.txt")),
                  "JSON non valido: EOF while parsing a value at line 1 column 15");
        EXPECT_EQ(window.status_text_, "1 file rifiutati: controlla il motivo qui sotto.");
        // The refused file is neither left in the inbox nor left claimed for a later poll.
        EXPECT_EQ(files_waiting(session.data_dir), 0u);
    }
    EXPECT_TRUE(session.state.events.empty());
}

TEST_F(InboxTest, LinkIsMovedItselfNeverFollowed)
{
    SKIP_ON_WINDOWS("a plain user cannot make symbolic links");
    write_file(temp / "segreto.json", R"({"system": "fuori"})");
    // An absolute link to a file outside the inbox; the refused entry must stay a link and its
    // target must stay unread and unchanged.
    fs::create_symlink(temp / "segreto.json", inbox() / "evt.json");
    poll();
    EXPECT_TRUE(fs::is_symlink(rejected() / "evt.json"));
    EXPECT_EQ(read_file(temp / "segreto.json"), R"({"system": "fuori"})");
    EXPECT_TRUE(session.state.events.empty());
}

TEST_F(InboxTest, TextsAreRecordedAsReceivedAndShownOnOneLine)
{
    write_file(inbox() / "ok.json", R"({"system": "chat\nfinto\u2028\u0085", "aiInteraction": true})");
    poll();
    ASSERT_EQ(session.state.events.size(), 1u);
    // The stored system keeps the decoded characters exactly; only the events text replaces each
    // line-breaking character with U+FFFD.
    EXPECT_EQ(session.state.events[0].input.system, "chat\nfinto\u2028\u0085");
    EXPECT_EQ(saved_register().events, session.state.events);
    // Where the texts are shown, each record keeps to its line.
    EXPECT_EQ(window.events_text_, "1785628800 | chat\uFFFDfinto\uFFFD\uFFFD | RISULTATO SÌ (Operazione consentita)");
}

// Each rejected file keeps to its line too.
TEST_F(InboxTest, NamesAreRecordedAsReceivedAndShownOnOneLine)
{
    SKIP_ON_WINDOWS("file names cannot hold control characters");
    // "x" is not JSON, so this file is refused; the \x01 name below is valid and is accepted.
    write_file(inbox() / "riga\nnuova.json", "x");
    write_file(inbox() / "ok\x01.json", R"({"system": "chat"})");
    poll();
    ASSERT_EQ(session.state.events.size(), 1u);
    EXPECT_EQ(session.state.events[0].sourceFile, "ok\x01.json");
    EXPECT_EQ(saved_register().events, session.state.events);
    // rfind(prefix, 0) == 0 is a starts-with check: the summary begins with the refused name, its
    // newline replaced by U+FFFD.
    EXPECT_EQ(session.rejected_summary.find('\n'), std::string::npos) << session.rejected_summary;
    EXPECT_EQ(session.rejected_summary.rfind("riga\uFFFDnuova — JSON non valido: ", 0), 0u);
}

TEST_F(InboxTest, OperationsAreReadAsWritten)
{
    // The repeated disclosure keeps its last value, false. The array form is positional in the
    // order of expected_keys, so publicAiContent is true and labelled is false.
    write_file(inbox() / "evt.json",
               R"([{"system": "chat", "aiInteraction": true, "disclosure": true, "disclosure": false},)"
               R"( ["foto", null, null, null, null, true, false]])");
    poll();
    ASSERT_EQ(session.state.events.size(), 2u);
    const EventRecord& chat = session.state.events[0];
    // The event time comes from the poll's now, not from the file.
    EXPECT_EQ(chat.occurredAt, now);
    EXPECT_EQ(chat.input, (EventInput{"chat", std::nullopt, std::nullopt, true, false, std::nullopt, std::nullopt}));
    // aiInteraction true without disclosure gives ATTENZIONE with medium severity.
    EXPECT_EQ(chat.verdict, "ATTENZIONE");
    EXPECT_EQ(chat.severity, "medium");
    const EventRecord& photo = session.state.events[1];
    EXPECT_EQ(photo.input.system, "foto");
    EXPECT_EQ(photo.reasons, std::vector<std::string>{"Contenuto AI pubblico non etichettato (AI Act art. 50)"});
    EXPECT_EQ(window.status_text_, "2 operazioni verificate dalla cartella inbox.");
    EXPECT_EQ(saved_register().events, session.state.events);
}

}  // namespace
}  // namespace velmora
