// What lies in "inbox/claimed" beside the claims of earlier polls: a link is never followed,
// nothing the application did not write there is removed, files placed there by hand go back
// to the inbox, and leftover claim folders are finished within the poll's share.

#include "compliance/operations/inbox/inbox_fixture.h"

#include <cstdio>
#include <iterator>
#include <optional>

namespace velmora {
namespace {

std::size_t entries_in(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class ClaimedTest : public InboxTest {
public:
    using InboxTest::inbox;
    using InboxTest::poll;
    using InboxTest::processed;
    using InboxTest::session;
    using InboxTest::window;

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
    void start() { archive_recorded_claims(session.data_dir, session.state.events, now); }
};

// A fresh data folder of its own for each case of a table.
struct Fresh : ClaimedTest {
    void TestBody() override {}
};

TEST_F(ClaimedTest, WhatDoesNotBelongInClaimedStaysWhereItIsAndIsNamedOnce)
{
    struct Case {
        const char* what;
        bool needs_links;
        std::function<void(Fresh&)> place;
        std::string first_status;  // after the first poll; {claimed} is the path of "claimed"
        bool check_stays_on;
    };
    const std::string named = "1 operazioni verificate dalla cartella inbox. Elementi lasciati nella cartella inbox, "
                              "non creati da Velmora EU: claimed/1700000000.";
    const std::vector<Case> cases = {
        {"a documents folder behind claimed/{digits}", true,
         [](Fresh& t) {
             fs::create_directories(t.claims());
             fs::create_directory_symlink(t.documents(), t.claims() / "1700000000");
         },
         named, true},
        {"claimed itself a link", true,
         [](Fresh& t) { fs::create_directory_symlink(t.documents(), t.claims()); },
         "Controllo automatico fermato: impossibile usare {claimed}: è un collegamento", false},
        {"a file where a claim folder belongs", false,
         [](Fresh& t) {
             fs::create_directories(t.claims());
             write_file(t.claims() / "1700000000", "non una cartella");
         },
         named, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_links && !posix_system) continue;  // a plain user cannot make symbolic links
        Fresh t;
        t.fill_documents();
        c.place(t);
        t.start();
        write_file(t.inbox() / "uno.json", R"({"system": "uno"})");
        t.poll();
        std::string expected = c.first_status;
        if (const auto at = expected.find("{claimed}"); at != std::string::npos) {
            expected.replace(at, 9, display_path(t.claims()));
        }
        EXPECT_EQ(t.window.status_text_, expected);
        EXPECT_EQ(t.session.state.settings.monitoring, c.check_stays_on);
        // Named once: the next poll tells only its own news.
        write_file(t.inbox() / "due.json", R"({"system": "due"})");
        poll_inbox(&t.window, t.session, now + 3);
        if (c.check_stays_on) EXPECT_EQ(t.window.status_text_, "1 operazioni verificate dalla cartella inbox.");
        t.start();
        t.expect_documents_whole();
        const fs::path placed = c.check_stays_on ? t.claims() / "1700000000" : t.claims();
        EXPECT_TRUE(fs::exists(fs::symlink_status(placed)));
    }
}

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
TEST_F(ClaimedTest, LeftoverClaimFoldersAreFinishedWithinThePollsShare)
{
    constexpr int folders = 120;
    for (int i = 0; i < folders; ++i) {
        const std::uint64_t second = 1700000000 + i;
        char name[32];
        std::snprintf(name, sizeof name, "op-%03d.json", i);
        write_file(claims() / std::to_string(second) / name, R"({"system": "già"})");
        session.state.events.push_back(record(second, name));
    }
    const std::vector<EventRecord> recorded = session.state.events;
    struct Case {
        const char* what;
        PollLimits limits;
        std::size_t first_poll;
    };
    const std::vector<Case> cases = {
        {"a share of files", PollLimits{25, max_events, std::chrono::hours(1), 16}, 25},
        {"a share of time", PollLimits{1000, max_events, std::chrono::milliseconds(0), 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh t;
        fs::copy(claims(), t.claims(), fs::copy_options::recursive);
        t.session.state.events = recorded;
        poll_inbox(&t.window, t.session, now, platform::system_files(), c.limits);
        EXPECT_EQ(entries_in(t.processed()), c.first_poll);
        EXPECT_TRUE(fs::exists(t.processed() / "op-000.json"));
        EXPECT_EQ(files_waiting(t.session.data_dir), folders - c.first_poll);
        int polls = 1;
        for (; polls < 2 * folders && files_waiting(t.session.data_dir) > 0; ++polls) {
            poll_inbox(&t.window, t.session, now + 3 * polls, platform::system_files(), c.limits);
        }
        EXPECT_EQ(files_waiting(t.session.data_dir), 0u);
        EXPECT_EQ(entries_in(t.processed()), static_cast<std::size_t>(folders));
        EXPECT_TRUE(!fs::exists(t.claims()) || fs::is_empty(t.claims()));
        EXPECT_EQ(t.session.state.events, recorded);
        EXPECT_TRUE(t.session.state.settings.monitoring) << t.window.status_text_;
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
