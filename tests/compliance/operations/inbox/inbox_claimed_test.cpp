// What lies in "inbox/claimed" beside the claims of earlier polls: a link is never followed,
// nothing the application did not write there is removed, files placed there by hand go back
// to the inbox, and leftover claim folders are finished within the poll's share.

#include "compliance/operations/inbox/inbox_fixture.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>

namespace velmora {
namespace {

std::size_t entries_in(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class ClaimedTest : public InboxTest {
public:
    fs::path claims() const { return inbox() / "claimed"; }
    // Somebody's own files outside the data folder, shaped like claims: "2024" is named by
    // digits, and the register holds records of their names in the folders' seconds.
    fs::path documents() const { return temp / "documenti"; }

    void fill_documents()
    {
        fs::create_directories(documents() / "2024");
        write_file(documents() / "a.json", R"({"system": "mio"})");
        write_file(documents() / "0.reason.txt", "appunti");
        write_file(documents() / "lettera.txt", "cara");
        write_file(documents() / "2024" / "b.json", R"({"system": "mio"})");
        write_file(documents() / "2024" / "0.reason.txt", "appunti");
        session.state.events.push_back(record(1700000000, "a.json"));
        session.state.events.push_back(record(2024, "b.json"));
    }

    void expect_documents_whole() const
    {
        EXPECT_EQ(read_file(documents() / "a.json"), R"({"system": "mio"})");
        EXPECT_EQ(read_file(documents() / "0.reason.txt"), "appunti");
        EXPECT_EQ(read_file(documents() / "lettera.txt"), "cara");
        EXPECT_EQ(read_file(documents() / "2024" / "b.json"), R"({"system": "mio"})");
        EXPECT_EQ(read_file(documents() / "2024" / "0.reason.txt"), "appunti");
        EXPECT_FALSE(fs::exists(processed() / "a.json"));
        EXPECT_FALSE(fs::exists(processed() / "b.json"));
    }

    static EventRecord record(std::uint64_t second, std::string source)
    {
        EventRecord e;
        e.occurredAt = second;
        e.sourceFile = std::move(source);
        e.input.system = "già registrato";
        return e;
    }

    // As start-up finishes recorded claims.
    void start() { testing::archive_recorded_claims(session.data_dir, session.state.events, now); }
};

// Something placed where a claim folder belongs, and what the first poll says of it.
struct Placed {
    const char* what;
    bool needs_links;
    std::function<void(const ClaimedTest&)> place;
    std::string first_status;  // after the first poll; {claimed} is the path of "claimed"
    bool check_stays_on;
};

void PrintTo(const Placed& c, std::ostream* out) { *out << c.what; }

class WhatDoesNotBelongInClaimed : public ClaimedTest, public ::testing::WithParamInterface<Placed> {};

TEST_P(WhatDoesNotBelongInClaimed, StaysWhereItIsAndIsNamedOnce)
{
    const Placed& c = GetParam();
    if (c.needs_links) SKIP_ON_WINDOWS("a plain user cannot make symbolic links");
    fill_documents();
    c.place(*this);
    start();
    write_file(inbox() / "uno.json", R"({"system": "uno"})");
    poll();
    std::string expected = c.first_status;
    if (const auto at = expected.find("{claimed}"); at != std::string::npos) {
        expected.replace(at, 9, display_path(claims()));
    }
    EXPECT_EQ(window.status_text_, expected);
    EXPECT_EQ(session.state.settings.monitoring, c.check_stays_on);
    // Named once: the next poll tells only its own news.
    write_file(inbox() / "due.json", R"({"system": "due"})");
    poll_inbox(&window, session, now + 3);
    if (c.check_stays_on) {
        EXPECT_EQ(window.status_text_, "1 operazioni verificate dalla cartella inbox.");
    }
    start();
    expect_documents_whole();
    const fs::path placed = c.check_stays_on ? claims() / "1700000000" : claims();
    EXPECT_TRUE(fs::exists(fs::symlink_status(placed)));
}

const std::string named_once = "1 operazioni verificate dalla cartella inbox. Elementi lasciati nella cartella inbox, "
                               "non creati da Velmora EU: claimed/1700000000.";

INSTANTIATE_TEST_SUITE_P(
    Claimed, WhatDoesNotBelongInClaimed,
    ::testing::Values(
        Placed{"a documents folder behind claimed/{digits}", true,
               [](const ClaimedTest& t) {
                   fs::create_directories(t.claims());
                   fs::create_directory_symlink(t.documents(), t.claims() / "1700000000");
               },
               named_once, true},
        Placed{"claimed itself a link", true,
               [](const ClaimedTest& t) { fs::create_directory_symlink(t.documents(), t.claims()); },
               "Controllo automatico fermato: impossibile usare {claimed}: è un collegamento", false},
        Placed{"a file where a claim folder belongs", false,
               [](const ClaimedTest& t) {
                   fs::create_directories(t.claims());
                   write_file(t.claims() / "1700000000", "non una cartella");
               },
               named_once, true}));

TEST_F(ClaimedTest, FilesPlacedByHandInClaimedGoBackToTheInbox)
{
    fs::create_directories(claims() / "appunti");
    write_file(claims() / "sopra.json", R"({"system": "sopra"})");
    write_file(claims() / "appunti" / "dentro.json", R"({"system": "dentro"})");
    write_file(claims() / "appunti" / "leggimi.txt", "resta");
    EXPECT_EQ(files_waiting(session.data_dir), 2u);
    poll();
    EXPECT_EQ(sources(), (std::vector<std::string>{"dentro.json", "sopra.json"}));
    EXPECT_TRUE(fs::exists(processed() / "sopra.json"));
    EXPECT_TRUE(fs::exists(processed() / "dentro.json"));
    EXPECT_EQ(read_file(claims() / "appunti" / "leggimi.txt"), "resta");
    EXPECT_EQ(files_waiting(session.data_dir), 0u);
}

// Thousands of claim folders left by earlier runs: each poll finishes as many as its share
// allows, oldest first, and the rest wait for the next polls.
struct Share {
    const char* what;
    PollLimits limits;
    std::size_t first_poll;
};

void PrintTo(const Share& c, std::ostream* out) { *out << c.what; }

class LeftoverClaimFolders : public ClaimedTest, public ::testing::WithParamInterface<Share> {};

TEST_P(LeftoverClaimFolders, AreFinishedWithinThePollsShare)
{
    const Share& c = GetParam();
    constexpr int folders = 120;
    for (int i = 0; i < folders; ++i) {
        const std::uint64_t second = 1700000000 + i;
        char name[32];
        std::snprintf(name, sizeof name, "op-%03d.json", i);
        write_file(claims() / std::to_string(second) / name, R"({"system": "già"})");
        session.state.events.push_back(record(second, name));
    }
    const std::vector<EventRecord> recorded = session.state.events;
    poll_inbox(&window, session, now, platform::system_files(), c.limits);
    EXPECT_EQ(entries_in(processed()), c.first_poll);
    EXPECT_TRUE(fs::exists(processed() / "op-000.json"));
    EXPECT_EQ(files_waiting(session.data_dir), folders - c.first_poll);
    int polls = 1;
    for (; polls < 2 * folders && files_waiting(session.data_dir) > 0; ++polls) {
        poll_inbox(&window, session, now + 3 * polls, platform::system_files(), c.limits);
    }
    EXPECT_EQ(files_waiting(session.data_dir), 0u);
    EXPECT_EQ(entries_in(processed()), static_cast<std::size_t>(folders));
    EXPECT_TRUE(!fs::exists(claims()) || fs::is_empty(claims()));
    EXPECT_EQ(session.state.events, recorded);
    EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
}

INSTANTIATE_TEST_SUITE_P(Shares, LeftoverClaimFolders,
                         ::testing::Values(Share{"a share of files", PollLimits{25, max_events, std::chrono::hours(1), 16}, 25},
                                           Share{"a share of time", PollLimits{1000, max_events, std::chrono::milliseconds(0), 1}, 1}));

std::map<std::string, int> systems_in(const std::vector<EventRecord>& events)
{
    std::map<std::string, int> count;
    for (const EventRecord& e : events) ++count[e.input.system];
    return count;
}

// A linked program that always writes one name leaves, after killed polls, claim folders that
// each hold that name: each poll reads at least its least share of them, and new files are
// read beside them in the same poll however many wait.
TEST_F(ClaimedTest, LeftoversOfOneNameLeaveRoomForNewFiles)
{
    constexpr int leftovers = 40;
    std::map<std::string, int> every_operation_once;
    for (int i = 0; i < leftovers; ++i) {
        const std::string system = "resto-" + std::to_string(i);
        write_old(claims() / std::to_string(1700000000 + i) / "operazione.json", R"({"system": ")" + system + "\"}");
        every_operation_once[system] = 1;
    }
    for (int i = 0; i < 5; ++i) {
        const std::string system = "nuovo-" + std::to_string(i);
        write_old(inbox() / ("nuovo-" + std::to_string(i) + ".json"), R"({"system": ")" + system + "\"}");
        every_operation_once[system] = 1;
    }
    // No time to spare at all: each side takes its least share of files.
    const PollLimits hurried{1000, max_events, std::chrono::milliseconds(0), 16};
    poll_inbox(&window, session, now, platform::system_files(), hurried);
    ASSERT_TRUE(session.state.settings.monitoring) << window.status_text_;
    std::map<std::string, int> first = systems_in(session.state.events);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(first["nuovo-" + std::to_string(i)], 1) << i;
    EXPECT_GE(session.state.events.size(), 16u + 5u);
    // Read where they lay: their records carry the second of their claim folder.
    EXPECT_EQ(session.state.events.front().occurredAt, 1700000000u);
    EXPECT_EQ(session.state.events.front().sourceFile, "operazione.json");
    for (int poll = 1; poll < 4 && files_waiting(session.data_dir) > 0; ++poll) {
        poll_inbox(&window, session, now + 3 * poll, platform::system_files(), hurried);
    }
    EXPECT_EQ(files_waiting(session.data_dir), 0u);
    EXPECT_EQ(systems_in(session.state.events), every_operation_once);
    EXPECT_EQ(systems_in(saved_register().events), every_operation_once);
    EXPECT_EQ(entries_in(processed()), static_cast<std::size_t>(leftovers + 5));
}

// Plain files where the claim folders of this and the coming seconds go (a sync tool, a restored
// copy): each stays where it is and is named once, and the polls claim into folders of their
// own, with the check on.
TEST_F(ClaimedTest, PlainFilesWhereThisSecondsClaimFolderGoesStayAndTheCheckGoesOn)
{
    for (std::uint64_t second = now; second < now + 12; ++second) {
        write_file(claims() / std::to_string(second), "non una cartella");
    }
    std::map<std::string, int> every_operation_once;
    for (int poll = 0; poll < 4; ++poll) {
        for (int i = 0; i < 3; ++i) {
            const std::string system = "op-" + std::to_string(poll) + "-" + std::to_string(i);
            write_old(inbox() / (system + ".json"), R"({"system": ")" + system + "\"}");
            every_operation_once[system] = 1;
        }
        poll_inbox(&window, session, now + 3 * poll);
        ASSERT_TRUE(session.state.settings.monitoring) << window.status_text_;
        const std::string own = "claimed/" + std::to_string(now + 3 * poll);
        if (poll == 0) {
            EXPECT_TRUE(window.status_text_.starts_with("3 operazioni verificate dalla cartella inbox. Elementi lasciati "
                                                        "nella cartella inbox, non creati da Velmora EU: claimed/"))
                << window.status_text_;
            EXPECT_NE(window.status_text_.find(own), std::string::npos) << window.status_text_;
        } else {
            // Named once: each is in the first poll's text only.
            EXPECT_EQ(window.status_text_, "3 operazioni verificate dalla cartella inbox.");
        }
    }
    EXPECT_EQ(systems_in(session.state.events), every_operation_once);
    EXPECT_EQ(files_waiting(session.data_dir), 0u);
    for (std::uint64_t second = now; second < now + 12; ++second) {
        EXPECT_EQ(read_file(claims() / std::to_string(second)), "non una cartella") << second;
    }
}

// Where a file lies at this second's claim folder's name, the poll claims into "0{second}":
// that folder is its own too, kept after the archive for the next poll to take over.
TEST_F(ClaimedTest, AZeroPaddedClaimFolderIsKeptAsThePollsOwn)
{
    write_file(claims() / std::to_string(now), "non una cartella");
    write_old(inbox() / "uno.json", R"({"system": "uno"})");
    poll();
    ASSERT_EQ(sources(), std::vector<std::string>{"uno.json"}) << window.status_text_;
    EXPECT_TRUE(fs::is_directory(claims() / ("0" + std::to_string(now))));
    EXPECT_TRUE(fs::exists(processed() / "uno.json"));
}

// Two claim folders of one second, "{second}" and "0{second}" (a poll claims into the latter when
// something else lies at the former), each holding "a.json": a record tells its file by the second
// and the name alone, so the file in "0{second}" is never taken for the other's, and is recorded
// with a second of its own.
TEST_F(ClaimedTest, SameNameLeftoversOfOneSecondAreEachRecordedOnce)
{
    struct Case {
        const char* label;
        std::uint64_t second;  // of the two claim folders
        bool first_recorded;   // the register holds the records of "{second}/a.json"
    };
    const Case cases[] = {
        {"neither recorded, a poll in their second", now, false},
        {"neither recorded, a later poll", now - 5, false},
        {"the first recorded, a later start", now - 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir here;
        session = testing::monitoring_session(here / "data");
        fs::create_directories(processed());
        fs::create_directories(rejected());
        const std::string second = std::to_string(c.second);
        write_old(claims() / second / "a.json", R"({"system": "primo"})");
        write_old(claims() / ("0" + second) / "a.json", R"({"system": "secondo"})");
        write_old(inbox() / "b.json", R"({"system": "nuovo"})");
        if (c.first_recorded) {
            EventRecord first = record(c.second, "a.json");
            first.input.system = "primo";
            session.state.events.push_back(first);
        }
        start();
        for (int poll = 0; poll < 3 && files_waiting(session.data_dir) > 0; ++poll) {
            poll_inbox(&window, session, now + poll);
            ASSERT_TRUE(session.state.settings.monitoring) << window.status_text_;
            start();
        }
        EXPECT_EQ(files_waiting(session.data_dir), 0u);
        EXPECT_EQ(systems_in(session.state.events),
                  (std::map<std::string, int>{{"nuovo", 1}, {"primo", 1}, {"secondo", 1}}));
        EXPECT_EQ(entries_in(processed()), 3u);
    }
}

// A claim folder named by a second past what file times hold (made by hand or by a tool), with
// an old reason file of the file's name in "rejected": the file is read and its operations
// recorded, and the old reason stays as it is.
TEST_F(ClaimedTest, AClaimFolderOfAFarSecondIsReadAndRecorded)
{
    for (const char* second : {"10000000000", "9999999999999999999"}) {
        SCOPED_TRACE(second);
        TempDir here;
        session = testing::monitoring_session(here / "data");
        fs::create_directories(processed());
        fs::create_directories(rejected());
        write_old(claims() / second / "lontano.json", R"([{"system": "uno"}, {"system": "due"}])");
        write_old(rejected() / "lontano.reason.txt", "vecchio motivo");
        poll();
        ASSERT_TRUE(session.state.settings.monitoring) << window.status_text_;
        EXPECT_EQ(systems_in(session.state.events), (std::map<std::string, int>{{"due", 1}, {"uno", 1}}));
        EXPECT_EQ(window.status_text_, "2 operazioni verificate dalla cartella inbox.");
        EXPECT_TRUE(fs::exists(processed() / "lontano.json"));
        EXPECT_FALSE(fs::exists(rejected() / "lontano.json"));
        EXPECT_EQ(read_file(rejected() / "lontano.reason.txt"), "vecchio motivo");
        EXPECT_EQ(files_waiting(session.data_dir), 0u);
    }
}

// The folders a poll flushes, as it asks for them.
class CountedFlushes : public platform::FileOperations {
public:
    std::error_code flush_folder(const platform::OpenFolder& folder) const override
    {
        flushed.insert(folder.path());
        return platform::FileOperations::flush_folder(folder);
    }
    mutable std::set<fs::path> flushed;
};

// A file an interrupted poll claimed and left unrecorded may be claimed only in the system's
// memory: read where it lies, it is flushed as a new claim is (its claim folder, "claimed" and
// the inbox) before any record of it, or a power cut could bring it back into the inbox to be
// recorded again.
TEST_F(ClaimedTest, ALeftoverReadWhereItLiesIsFlushedAsANewClaim)
{
    struct Case {
        const char* label;
        fs::path file;  // under the data folder
        fs::path claim_folder;
    };
    const Case cases[] = {
        {"a new file", fs::path("inbox") / "nuovo.json", fs::path("inbox") / "claimed" / std::to_string(now)},
        {"a leftover read where it lies", fs::path("inbox") / "claimed" / "1700000000" / "rimasto.json",
         fs::path("inbox") / "claimed" / "1700000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir here;
        session = testing::monitoring_session(here / "data");
        ASSERT_FALSE(ensure_data_folders(session.data_dir));
        fs::create_directories(claims());
        write_old(session.data_dir / c.file, R"({"system": "s"})");
        const CountedFlushes files;

        poll_inbox(&window, session, now, files);

        ASSERT_EQ(sources(), std::vector<std::string>{c.file.filename().string()}) << window.status_text_;
        EXPECT_EQ(files.flushed, (std::set<fs::path>{session.data_dir / c.claim_folder, claims(), inbox()}));
    }
}

// Start-up finishes recorded claims a slice at a time, each within a poll's share, and goes on
// where the last slice stopped.
TEST_F(ClaimedTest, StartUpArchivesRecordedClaimsInSlices)
{
    constexpr int folders = 60;
    for (int i = 0; i < folders; ++i) {
        const std::uint64_t second = 1700000000 + i;
        write_file(claims() / std::to_string(second) / "op.json", R"({"system": "già"})");
        // Every third one was never recorded: it waits for a poll.
        if (i % 3 != 2) session.state.events.push_back(record(second, "op.json"));
    }
    const PollLimits limits{7, max_events, std::chrono::hours(1), 16};
    std::optional<std::uint64_t> from = 0;
    int slices = 0;
    for (; from && slices < folders; ++slices) {
        const std::size_t before = entries_in(processed());
        from = archive_recorded_claims(session.data_dir, session.state.events, now, *from, limits);
        EXPECT_LE(entries_in(processed()) - before, 7u);
    }
    EXPECT_FALSE(from.has_value());
    EXPECT_EQ(slices, 6);  // 40 recorded files, 7 a slice
    EXPECT_EQ(entries_in(processed()), 40u);
    EXPECT_EQ(files_waiting(session.data_dir), 20u);
    EXPECT_EQ(entries_in(claims()), 20u);
}

}  // namespace
}  // namespace velmora
