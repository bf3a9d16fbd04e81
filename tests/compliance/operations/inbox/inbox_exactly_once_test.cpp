// Every operation that reaches the inbox is recorded once: whatever moment a poll is killed at,
// whatever its writer does with a name meanwhile, and however long it takes to write a file.

#include "compliance/operations/inbox/inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "compliance/register/register_json.h"
#include "support/fake_window.h"
#include "support/sessions.h"
#include "support/system_differences.h"
#include "support/test_files.h"
#include "support/windows_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::date_a_minute_ago;
using testing::FakeWindow;
using testing::OneHandleWriter;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::uint64_t now = 1785628800;

std::map<std::string, int> systems_in(const std::vector<EventRecord>& events)
{
    std::map<std::string, int> count;
    for (const EventRecord& e : events) ++count[e.input.system];
    return count;
}

std::vector<std::string> names_in(const fs::path& folder, std::string_view extension)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) names.push_back(testing::utf8_text(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The process ends at the n-th read or move of an inbox file: everything in memory is lost,
// what is on the disk stays as it is at that moment.
struct Killed {};
class KilledAt : public platform::FileOperations {
public:
    explicit KilledAt(int at) : left_(at) {}
    platform::BoundedRead read_regular_file(const platform::OpenFolder& folder, const fs::path& name,
                                            std::uintmax_t max_bytes) const override
    {
        step();
        return platform::FileOperations::read_regular_file(folder, name, max_bytes);
    }
    std::error_code rename_no_replace(const platform::OpenFolder& from_folder, const fs::path& from,
                                      const platform::OpenFolder& to_folder, const fs::path& to) const override
    {
        step();
        return platform::FileOperations::rename_no_replace(from_folder, from, to_folder, to);
    }

private:
    void step() const
    {
        if (--left_ == 0) throw Killed{};
    }
    mutable int left_;
};

// A session as start-up makes it from the data folder, with the automatic check switched on.
Session started(const fs::path& data_dir)
{
    Session session;
    session.data_dir = data_dir;
    RegisterLoad load = load_register(data_dir);
    session.state = std::move(load.state);
    session.keep_register_aside = load.keep_file_aside;
    testing::archive_recorded_claims(data_dir, session.state.events, now);
    session.state.settings.monitoring = true;
    return session;
}

// A poll of `data` at `now`, killed at its `step`-th file operation; whether the kill came
// before the poll ended.
bool poll_killed_at(const fs::path& data, int step)
{
    FakeWindow window;
    Session session = started(data);
    const KilledAt killer(step);
    try {
        poll_inbox(&window, session, now, killer);
    } catch (const Killed&) {
        return true;
    }
    return false;
}

// For each second the application is started again in (that of the killed poll, and a later
// one) and each step a poll can be killed at: a fresh data folder that `prepare` fills, a poll
// of it killed at that step, the application started again and polling until nothing waits,
// and `check` of the data folder and the session then. Ends after the step that came too late
// to kill the poll, or when `prepare` skips the test.
void for_each_kill(const std::function<void(const fs::path& data)>& prepare,
                   const std::function<void(const fs::path& data, const Session& session)>& check)
{
    for (const std::uint64_t again : {now, now + 3}) {
        for (int step = 1;; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step) + ", started again at " + std::to_string(again));
            TempDir temp;
            const fs::path data = temp / "data";
            ASSERT_FALSE(ensure_data_folders(data).has_value());
            ASSERT_NO_FATAL_FAILURE(prepare(data));
            if (::testing::Test::IsSkipped()) return;
            const bool killed = poll_killed_at(data, step);
            FakeWindow window;
            Session session = started(data);
            ASSERT_NO_FATAL_FAILURE(testing::poll_until_empty(window, session, again));
            EXPECT_EQ(files_waiting(data), 0u);
            ASSERT_NO_FATAL_FAILURE(check(data, session));
            if (!killed) break;
        }
    }
}

TEST(InboxExactlyOnce, AKillAtAnyStepOfAPollRecordsEveryOperationOnce)
{
    const std::map<std::string, std::string> files = {
        {"a.json", R"({"system": "a1"})"},
        {"b.json", R"([{"system": "b1"}, {"system": "b2"}, ["b3", true, false]])"},
        {"c.json", "x"},
        {"d.json", "[]"},
        {"e.json", R"([{"system": "e1", "affectsPerson": true}, {"system": "e2"}])"},
        {"f.json", R"({"system": "f1", "nota": 1})"},
    };
    const std::map<std::string, int> every_operation_once = {{"a1", 1}, {"b1", 1}, {"b2", 1}, {"b3", 1},
                                                             {"e1", 1}, {"e2", 1}};
    // With and without the empty claim folder an earlier poll leaves for the next one to take over.
    for (const bool earlier_poll : {false, true}) {
        SCOPED_TRACE(earlier_poll ? "after an earlier poll" : "no earlier poll");
        const auto prepare = [&](const fs::path& data) {
            if (earlier_poll) fs::create_directories(data / "inbox" / "claimed" / std::to_string(now - 3));
            for (const auto& [name, text] : files) {
                write_file(data / "inbox" / name, text);
                date_a_minute_ago(data / "inbox" / name);
            }
        };
        const auto check = [&](const fs::path& data, const Session& session) {
            EXPECT_EQ(systems_in(session.state.events), every_operation_once);
            auto saved = read_state(read_file(data / "state.json"));
            ASSERT_TRUE(saved.has_value());
            EXPECT_EQ(saved.value().events, session.state.events);
            // Each file archived once, as it was read; a refused one with its reason, also when
            // the kill fell between the two moves.
            const fs::path inbox = data / "inbox";
            EXPECT_EQ(names_in(inbox / "processed", ".json"),
                      (std::vector<std::string>{"a.json", "b.json", "d.json", "e.json"}));
            EXPECT_EQ(names_in(inbox / "rejected", ".json"), (std::vector<std::string>{"c.json", "f.json"}));
            EXPECT_EQ(names_in(inbox / "rejected", ".txt"), (std::vector<std::string>{"c.reason.txt", "f.reason.txt"}));
            for (const auto& [name, text] : files) {
                const fs::path where = fs::exists(inbox / "processed" / name) ? inbox / "processed" : inbox / "rejected";
                EXPECT_EQ(read_file(where / name), text) << name;
            }
            EXPECT_EQ(read_file(inbox / "rejected" / "c.reason.txt"), "JSON non valido: expected value at line 1 column 1");
            EXPECT_TRUE(read_file(inbox / "rejected" / "f.reason.txt").starts_with("evento non valido: unknown field `nota`"));
            // Nothing left claimed: at most one empty claim folder, kept for the next poll.
            if (fs::exists(inbox / "claimed")) {
                std::size_t folders = 0;
                for (const auto& entry : fs::directory_iterator(inbox / "claimed")) {
                    EXPECT_TRUE(entry.is_directory() && fs::is_empty(entry.path())) << entry.path();
                    ++folders;
                }
                EXPECT_LE(folders, 1u);
            }
        };
        ASSERT_NO_FATAL_FAILURE(for_each_kill(prepare, check));
    }
}

// A poll started again in the second of an interrupted one finds files left in that second's
// claim folder and in an older one; those it moves from the older folder into this second's are
// read once, not again as files of that folder.
TEST(InboxExactlyOnce, FilesLeftInThisSecondsAndAnOlderClaimFolderAreReadOnce)
{
    TempDir temp;
    const fs::path data = temp / "data";
    ASSERT_FALSE(ensure_data_folders(data).has_value());
    const fs::path claimed = data / "inbox" / "claimed";
    for (const auto& [second, name] : {std::pair{now - 5, "a"}, std::pair{now - 5, "b"}, std::pair{now, "c"}}) {
        const fs::path file = claimed / std::to_string(second) / (std::string(name) + ".json");
        write_file(file, R"({"system": ")" + std::string(name) + "1\"}");
        date_a_minute_ago(file);
    }
    FakeWindow window;
    Session session = started(data);
    poll_inbox(&window, session, now);
    EXPECT_EQ(systems_in(session.state.events), (std::map<std::string, int>{{"a1", 1}, {"b1", 1}, {"c1", 1}}));
    EXPECT_EQ(files_waiting(data), 0u);
}

// Files of one name left in two claim folders of one second ("{second}" and "0{second}"), and a
// new file: killed at any step, each is recorded once and archived.
TEST(InboxExactlyOnce, LeftoversOfOneNameInTwoClaimFoldersOfOneSecondAreEachRecordedOnce)
{
    const auto prepare = [](const fs::path& data) {
        const fs::path inbox = data / "inbox";
        for (const auto& [file, system] : {std::pair{inbox / "claimed" / std::to_string(now) / "a.json", "primo"},
                                           std::pair{inbox / "claimed" / ("0" + std::to_string(now)) / "a.json", "secondo"},
                                           std::pair{inbox / "b.json", "nuovo"}}) {
            write_file(file, R"({"system": ")" + std::string(system) + "\"}");
            date_a_minute_ago(file);
        }
    };
    const auto check = [](const fs::path& data, const Session& session) {
        EXPECT_EQ(systems_in(session.state.events),
                  (std::map<std::string, int>{{"nuovo", 1}, {"primo", 1}, {"secondo", 1}}));
        auto saved = read_state(read_file(data / "state.json"));
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved.value().events, session.state.events);
        EXPECT_EQ(names_in(data / "inbox" / "processed", ".json").size(), 3u);
    };
    ASSERT_NO_FATAL_FAILURE(for_each_kill(prepare, check));
}

// Two names that are one text: Latin-1 bytes on POSIX ("citt\xe0", "citt\xe8"), lone surrogates
// on Windows; both read as `stem` and U+FFFD. `n` is 0 or 1.
fs::path undecodable_name(const std::string& stem, int n)
{
#ifdef _WIN32
    return fs::path(testing::u8path(stem).native() + static_cast<wchar_t>(0xD800 + n) + L".json");
#else
    return fs::path(stem + static_cast<char>(n == 0 ? 0xE0 : 0xE8) + ".json");
#endif
}

// Whether the system made two files of the two names (not every file system keeps such names).
bool two_files_in(const fs::path& folder)
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
    return count == 2;
}

std::string thousand_operations(const std::string& tag)
{
    std::string text = "[";
    for (int i = 0; i < 1000; ++i) text += (i ? "," : "") + std::string(R"({"system": ")") + tag + "-" + std::to_string(i) + "\"}";
    return text + "]";
}

// A poll's share ends between two files whose names are one text: the second waits claimed (or
// in the inbox) and is read by the next poll, never taken as recorded by the first one's records.
TEST(InboxExactlyOnce, NamesThatAreOneTextAreEachRecorded)
{
    struct Case {
        const char* label;
        fs::path fifth, sixth;
    };
    const Case cases[] = {
        {"plain names", "x.json", "y.json"},
        {"names that are one text", undecodable_name("z", 0), undecodable_name("z", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        const fs::path data = temp / "data";
        const fs::path inbox = data / "inbox";
        ASSERT_FALSE(ensure_data_folders(data).has_value());
        write_file(inbox / c.fifth, thousand_operations("quinto"));
        write_file(inbox / c.sixth, thousand_operations("sesto"));
        if (!two_files_in(inbox)) GTEST_SKIP() << "the file system keeps no two such names";
        for (int f = 0; f < 4; ++f) write_file(inbox / ("op-" + std::to_string(f) + ".json"), thousand_operations("op"));
        FakeWindow window;
        Session session = testing::monitoring_session(data);

        poll_inbox(&window, session, now);
        EXPECT_EQ(window.status_text_, "5000 operazioni verificate dalla cartella inbox.");
        poll_inbox(&window, session, now + 3);
        EXPECT_EQ(window.status_text_, "1000 operazioni verificate dalla cartella inbox.");

        std::map<std::string, int> tags;
        for (const EventRecord& e : session.state.events) ++tags[e.input.system.substr(0, e.input.system.find('-'))];
        EXPECT_EQ(tags, (std::map<std::string, int>{{"op", 3000}, {"quinto", 1000}, {"sesto", 1000}}));
        EXPECT_EQ(files_waiting(data), 0u);
        EXPECT_EQ(read_file(inbox / "processed" / c.sixth), thousand_operations("sesto"));
    }
}

// Killed at any step of a poll over a file that is recorded and a refused one whose name is the
// same text: started again, the refused file goes to "rejected" with its reason.
TEST(InboxExactlyOnce, ARefusedFileWhoseNameIsARecordedOnesTextKeepsItsReason)
{
    const std::string valid = R"({"system": "valido"})";
    for (const int refused : {0, 1}) {
        SCOPED_TRACE("refused " + std::to_string(refused));
        const fs::path refused_name = undecodable_name("citt", refused);
        const fs::path valid_name = undecodable_name("citt", 1 - refused);
        const auto prepare = [&](const fs::path& data) {
            const fs::path inbox = data / "inbox";
            write_file(inbox / valid_name, valid);
            write_file(inbox / refused_name, "x");
            if (!two_files_in(inbox)) GTEST_SKIP() << "the file system keeps no two such names";
            date_a_minute_ago(inbox / valid_name);
            date_a_minute_ago(inbox / refused_name);
        };
        const auto check = [&](const fs::path& data, const Session& session) {
            const fs::path inbox = data / "inbox";
            EXPECT_EQ(systems_in(session.state.events), (std::map<std::string, int>{{"valido", 1}}));
            EXPECT_EQ(read_file(inbox / "processed" / valid_name), valid);
            EXPECT_EQ(read_file(inbox / "rejected" / refused_name), "x");
            EXPECT_FALSE(fs::exists(inbox / "processed" / refused_name));
            fs::path reason = refused_name;
            reason.replace_extension("reason.txt");
            EXPECT_EQ(read_file(inbox / "rejected" / reason), "JSON non valido: expected value at line 1 column 1");
        };
        ASSERT_NO_FATAL_FAILURE(for_each_kill(prepare, check));
        if (::testing::Test::IsSkipped()) return;
    }
}

// A writer that gives a name a new version now and then: each version recorded once if it
// leaves the inbox, and what is archived is the version that was read.
TEST(InboxExactlyOnce, ANameRewrittenDuringPollsRecordsEachVersionThatLeavesTheInbox)
{
    SKIP_ON_WINDOWS("a file open for reading cannot be replaced there");
    TempDir temp;
    const fs::path data = temp / "data";
    const fs::path inbox = data / "inbox";
    ASSERT_FALSE(ensure_data_folders(data).has_value());

    // Version k of name i: valid, or (one in five) refused by a field named after it.
    const auto version_text = [](int i, int k) {
        const std::string id = "n" + std::to_string(i) + "v" + std::to_string(k);
        return k % 5 == 4 ? R"({"system": ")" + id + R"(", ")" + id + R"(": 1})" : R"({"system": ")" + id + R"("})";
    };
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pause_us(0, 2000);
        int version[10] = {};
        while (!stop) {
            const int i = static_cast<int>(random() % 10);
            const fs::path part = inbox / ("n" + std::to_string(i) + ".part");
            write_file(part, version_text(i, version[i]++));
            fs::rename(part, inbox / ("n" + std::to_string(i) + ".json"));
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        }
    });
    FakeWindow window;
    Session session = testing::monitoring_session(data);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        poll_inbox(&window, session, now_unix_seconds());
        ASSERT_TRUE(session.state.settings.monitoring) << window.status_text_;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    writer.join();
    for (int poll = 0; poll < 50 && files_waiting(data) > 0; ++poll) {
        poll_inbox(&window, session, now_unix_seconds());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(files_waiting(data), 0u);

    // Every version in "processed" is recorded once, and nothing else is.
    std::map<std::string, int> archived;
    for (const auto& entry : fs::directory_iterator(inbox / "processed")) {
        const std::string text = read_file(entry.path());
        const std::string id = text.substr(12, text.find('"', 12) - 12);
        EXPECT_EQ(text, version_text(std::stoi(id.substr(1, id.find('v') - 1)), std::stoi(id.substr(id.find('v') + 1))));
        ++archived[id];
    }
    EXPECT_GT(archived.size(), 10u);
    EXPECT_EQ(systems_in(session.state.events), archived);
    // Every refused version carries its own reason.
    std::size_t refused = 0;
    for (const auto& entry : fs::directory_iterator(inbox / "rejected")) {
        if (entry.path().extension() != ".json") continue;
        ++refused;
        const std::string text = read_file(entry.path());
        const std::string id = text.substr(12, text.find('"', 12) - 12);
        fs::path reason = entry.path();
        reason.replace_extension("reason.txt");
        EXPECT_EQ(read_file(reason).rfind("evento non valido: unknown field `" + id + "`", 0), 0u) << text;
    }
    EXPECT_GT(refused, 0u);
}

// A file written where it lies, piece by piece, while polls run: left for a later poll while
// its text stops short and it changed a moment ago; recorded once when whole, never refused.
TEST(InboxExactlyOnce, AFileStillBeingWrittenWaitsUntilItIsWhole)
{
    const std::string whole = R"({"system": "caff)" "\xC3\xA8" R"(", "aiInteraction": true, "disclosure": true})";
    TempDir temp;
    const fs::path data = temp / "data";
    const fs::path file = data / "inbox" / "op.json";
    ASSERT_FALSE(ensure_data_folders(data).has_value());
    FakeWindow window;
    Session session = testing::monitoring_session(data);
    // Eight pieces, one cut inside the two bytes of "è"; the first poll meets an empty file.
    const std::vector<std::size_t> cuts = {0, 6, 12, 17, 26, 35, 44, 53, whole.size()};
    ASSERT_GT(whole.size(), 53u);
    ASSERT_EQ(whole.substr(16, 2), "\xC3\xA8");
    write_file(file, "");
    for (std::size_t piece = 1; piece < cuts.size(); ++piece) {
        poll_inbox(&window, session, now + piece);
        ASSERT_TRUE(fs::exists(file)) << "piece " << piece;
        EXPECT_TRUE(session.state.events.empty());
        std::FILE* out = std::fopen(file.string().c_str(), "ab");
        ASSERT_NE(out, nullptr);
        const std::string part = whole.substr(cuts[piece - 1], cuts[piece] - cuts[piece - 1]);
        std::fwrite(part.data(), 1, part.size(), out);
        std::fclose(out);
    }
    poll_inbox(&window, session, now + 20);
    ASSERT_EQ(session.state.events.size(), 1u);
    EXPECT_EQ(session.state.events[0].input.system, "caff\xC3\xA8");
    EXPECT_EQ(window.status_text_, "1 operazioni verificate dalla cartella inbox.");
    EXPECT_EQ(read_file(data / "inbox" / "processed" / "op.json"), whole);
    EXPECT_TRUE(names_in(data / "inbox" / "rejected", ".json").empty());
    EXPECT_EQ(files_waiting(data), 0u);

    // Stopped short long ago: refused as it stands.
    write_file(file, whole.substr(0, 30));
    date_a_minute_ago(file);
    poll_inbox(&window, session, now + 30);
    EXPECT_EQ(window.status_text_, "1 file rifiutati: controlla il motivo qui sotto.");
    EXPECT_EQ(read_file(data / "inbox" / "rejected" / "op.reason.txt").rfind("JSON non valido: EOF while parsing", 0), 0u);
}

// A writer that keeps its file open while polls claim it and give it back.
TEST(InboxExactlyOnce, AFileWrittenThroughOneOpenHandleIsRecordedOnce)
{
    const std::string whole = R"({"system": "aperto", "publicAiContent": true, "labelled": true})";
    TempDir temp;
    const fs::path data = temp / "data";
    ASSERT_FALSE(ensure_data_folders(data).has_value());
    FakeWindow window;
    Session session = testing::monitoring_session(data);
    OneHandleWriter writer(data / "inbox" / "op.json");
    ASSERT_TRUE(writer.is_open());
    for (std::size_t at = 0; at < whole.size(); at += 9) {
        writer.write(std::string_view(whole).substr(at, 9));
#ifdef _WIN32
        // Windows tells a file still open for writing: it waits however long its writer pauses.
        writer.pause_a_minute();
#endif
        poll_inbox(&window, session, now + at);
    }
    writer.close();
    poll_inbox(&window, session, now + 100);
    ASSERT_EQ(session.state.events.size(), 1u);
    EXPECT_EQ(session.state.events[0].input.system, "aperto");
    EXPECT_EQ(read_file(data / "inbox" / "processed" / "op.json"), whole);
    EXPECT_EQ(files_waiting(data), 0u);
}

// A poll takes a bounded share of the inbox in name order; the rest waits for the next polls.
TEST(InboxExactlyOnce, APollTakesABoundedShareAndTheRestWaits)
{
    TempDir temp;
    const fs::path data = temp / "data";
    const fs::path inbox = data / "inbox";
    ASSERT_FALSE(ensure_data_folders(data).has_value());
    for (int i = 0; i < 250; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "rotto-%03d.json", i);
        write_file(inbox / name, "x");
    }
    FakeWindow window;
    Session session = testing::monitoring_session(data);
    const PollLimits limits{100, max_events, std::chrono::hours(1)};
    poll_inbox(&window, session, now, platform::system_files(), limits);
    EXPECT_EQ(window.status_text_, "100 file rifiutati: controlla il motivo qui sotto.");
    EXPECT_EQ(files_waiting(data), 150u);
    EXPECT_TRUE(fs::exists(inbox / "rejected" / "rotto-099.json"));
    EXPECT_TRUE(fs::exists(inbox / "rotto-100.json"));
    for (int poll = 1; poll < 3; ++poll) poll_inbox(&window, session, now + poll, platform::system_files(), limits);
    EXPECT_EQ(window.status_text_, "50 file rifiutati: controlla il motivo qui sotto.");
    EXPECT_EQ(files_waiting(data), 0u);
    EXPECT_EQ(names_in(inbox / "rejected", ".json").size(), 250u);
    EXPECT_EQ(names_in(inbox / "rejected", ".txt").size(), 250u);
}

// More operations than the register keeps: a poll records at most that many, and the count it
// reports is what the register holds.
TEST(InboxExactlyOnce, APollRecordsNoMoreOperationsThanTheRegisterKeeps)
{
    TempDir temp;
    const fs::path data = temp / "data";
    ASSERT_FALSE(ensure_data_folders(data).has_value());
    for (int f = 0; f < 6; ++f) {
        write_file(data / "inbox" / ("op-" + std::to_string(f) + ".json"), thousand_operations("f" + std::to_string(f)));
    }
    FakeWindow window;
    Session session = testing::monitoring_session(data);
    poll_inbox(&window, session, now);
    EXPECT_EQ(window.status_text_, "5000 operazioni verificate dalla cartella inbox.");
    ASSERT_EQ(session.state.events.size(), max_events);
    EXPECT_EQ(session.state.events.front().input.system, "f0-0");
    EXPECT_EQ(session.state.events.back().input.system, "f4-999");
    EXPECT_EQ(files_waiting(data), 1u);
    poll_inbox(&window, session, now + 3);
    EXPECT_EQ(window.status_text_, "1000 operazioni verificate dalla cartella inbox.");
    EXPECT_EQ(session.state.events.back().input.system, "f5-999");
    EXPECT_EQ(files_waiting(data), 0u);
}

}  // namespace
}  // namespace velmora
