#include "compliance/operations/inbox/inbox_fixture.h"

#include <algorithm>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <memory>

#include "support/windows_files.h"
#else
#include <csignal>
#include <sys/resource.h>
#endif

namespace velmora {
namespace {

// One file taken away after the listing: by its writer before the poll claims it, or from the
// claim folder before it is read.
class TakenBack : public platform::FileOperations {
public:
    enum class When { before_claim, before_read };
    TakenBack(std::string name, When when) : name_(std::move(name)), when_(when) {}
    platform::BoundedRead read_regular_file(const platform::OpenFolder& folder, const fs::path& name,
                                            std::uintmax_t max_bytes) const override
    {
        if (when_ == When::before_read && name == name_) fs::remove(folder.path() / name);
        return platform::FileOperations::read_regular_file(folder, name, max_bytes);
    }
    std::error_code rename_no_replace(const platform::OpenFolder& from_folder, const fs::path& from,
                                      const platform::OpenFolder& to_folder, const fs::path& to) const override
    {
        if (when_ == When::before_claim && from == name_ && from_folder.path().filename() == "inbox") {
            fs::remove(from_folder.path() / from);
        }
        return platform::FileOperations::rename_no_replace(from_folder, from, to_folder, to);
    }

private:
    std::string name_;
    When when_;
};

TEST_F(InboxTest, TakesOnlyLowerCaseJsonNamesInCodePointOrder)
{
    // Upper case sorts before lower case; names differing only in case are one file on Windows.
    for (const char* name : {"b.json", "C.json", "9.json", "10.json", "évento.json"}) {
        write_file(inbox() / u8path(name), R"({"system": "s"})");
    }
    for (const char* name : {"evento.JSON", "evento.txt", "evento.json.bak"}) write_file(inbox() / name, "{}");
    poll();
    EXPECT_EQ(sources(), (std::vector<std::string>{"10.json", "9.json", "C.json", "b.json", "évento.json"}));
    for (const char* name : {"evento.JSON", "evento.txt", "evento.json.bak"}) {
        EXPECT_EQ(read_file(inbox() / name), "{}") << name;
    }
    EXPECT_EQ(read_file(processed() / u8path("évento.json")), R"({"system": "s"})");
}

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
            fs::remove(processed() / name);
        }
        EXPECT_EQ(files_waiting(session.data_dir), 0u);
        EXPECT_TRUE(!fs::exists(claimed()) || fs::is_empty(claimed()));
    }
}

// Files whose writers still hold them open (as Windows tells it), looked at through the seam:
// those named "tenuto-", but for the ones let go.
class HeldByName : public platform::FileOperations {
public:
    bool held_for_writing(const platform::OpenFolder& folder, const fs::path& name) const override
    {
        ++looked_at;
        return (name.string().find("tenuto-") != std::string::npos && !let_go.contains(name.string())) ||
               platform::FileOperations::held_for_writing(folder, name);
    }
    mutable std::size_t looked_at = 0;
    std::set<std::string> let_go;
};

std::string numbered(const char* prefix, int i) { return prefix + std::to_string(10000 + i) + ".json"; }

// Many held files ahead of a free one: each poll looks at no more of them than their own share,
// and the polls go on past them, so the free file is taken all the same.
TEST_F(InboxTest, HeldFilesAreLookedAtWithinThePollsShare)
{
    constexpr int held = 100;
    for (int i = 0; i < held; ++i) write_old(inbox() / ("tenuto-" + std::to_string(1000 + i) + ".json"), "{}");
    write_old(inbox() / "z.json", R"({"system": "libero"})");
    const PollLimits limits{1000, max_events, std::chrono::milliseconds(0), 16, 32};
    int polls = 0;
    for (; polls < held && session.state.events.empty(); ++polls) {
        const HeldByName files;
        poll_inbox(&window, session, now + 3 * polls, files, limits);
        ASSERT_TRUE(session.state.settings.monitoring) << window.status_text_;
        EXPECT_LE(files.looked_at, limits.held_found_at_least + limits.files_at_least);
    }
    EXPECT_EQ(sources(), std::vector<std::string>{"z.json"});
    EXPECT_LE(polls, (held + 1 + 31) / 32 + 1);
    EXPECT_EQ(files_waiting(session.data_dir), static_cast<std::size_t>(held));
}

// Held files ahead of free ones, as a writer that hangs with its oldest files open leaves them:
// a look that finds one held costs the free files nothing of their share, so they are taken as
// if there were none (but for the one held file each poll looks at again); a held file let go
// is taken within a pass over the held ones.
TEST_F(InboxTest, HeldFilesHoldBackNoFreeFile)
{
    constexpr int free_files = 200;
    const PollLimits limits{1000, max_events, std::chrono::milliseconds(0), 16};
    std::uint64_t second = now;
    for (const int held : {0, 100}) {
        SCOPED_TRACE(held);
        session.state.events.clear();
        for (int i = 0; i < held; ++i) write_old(inbox() / numbered("tenuto-", i), "{}");
        for (int i = 0; i < free_files; ++i) write_old(inbox() / numbered("u-", i), R"({"system": "s"})");
        HeldByName files;
        int polls = 0;
        for (; polls < 100 && sources().size() < free_files; ++polls) {
            poll_inbox(&window, session, second += 3, files, limits);
            ASSERT_TRUE(session.state.settings.monitoring) << window.status_text_;
            if (polls == 0) EXPECT_EQ(sources().size(), limits.files_at_least);
        }
        EXPECT_EQ(sources().size(), static_cast<std::size_t>(free_files));
        EXPECT_LE(polls, (free_files + 14) / 15 + 1);
        if (held == 0) continue;

        files.let_go.insert(numbered("tenuto-", held / 2));
        polls = 0;
        for (; polls < 100 && sources().size() == free_files; ++polls) {
            poll_inbox(&window, session, second += 3, files, limits);
        }
        EXPECT_EQ(sources().back(), numbered("tenuto-", held / 2));
        EXPECT_LE(polls, (held + 15) / 16 + 1);
    }
}

// Held files before a backlog, with a file arriving before them and one after the backlog at
// each poll: the early arrival is taken at once, the backlog loses no more than that file and
// one held file looked at again from each poll's share, and the late arrivals follow it.
TEST_F(InboxTest, ArrivalsAndABacklogPassHeldFilesAlike)
{
    constexpr int held = 50;
    constexpr int backlog = 300;
    const PollLimits limits{1000, max_events, std::chrono::milliseconds(0), 16};
    for (int i = 0; i < held; ++i) write_old(inbox() / numbered("b-tenuto-", i), "{}");
    for (int i = 0; i < backlog; ++i) write_old(inbox() / numbered("c-", i), R"({"system": "s"})");
    const HeldByName files;
    const auto count = [&](const std::string& prefix) {
        const std::vector<std::string> taken = sources();
        return std::count_if(taken.begin(), taken.end(), [&](const std::string& name) { return name.starts_with(prefix); });
    };
    int polls = 0;
    int backlog_done_at = 0;
    for (; polls < 100; ++polls) {
        write_old(inbox() / numbered("a-", polls), R"({"system": "s"})");
        write_old(inbox() / numbered("z-", polls), R"({"system": "s"})");
        poll_inbox(&window, session, now + 3 * polls, files, limits);
        ASSERT_TRUE(session.state.settings.monitoring) << window.status_text_;
        EXPECT_EQ(count("a-"), polls + 1) << "poll " << polls;
        if (backlog_done_at == 0 && count("c-") == backlog) backlog_done_at = polls + 1;
        if (count("z-") == polls + 1) break;
    }
    EXPECT_NE(backlog_done_at, 0);
    EXPECT_LE(backlog_done_at, (held + backlog + 13) / 14 + 1);
    EXPECT_LE(polls + 1, backlog_done_at + (backlog_done_at + 12) / 13 + 1);
    EXPECT_EQ(count("b-"), 0);
}

// Files that another program holds wait in the inbox: every status a poll sets says how many
// while any do; a poll with nothing else to say sets the note when their number changes, and
// takes it out of the line once none waits.
TEST_F(InboxTest, FilesHeldByAnotherProgramAreSaidToWait)
{
    const std::string verified = "1 operazioni verificate dalla cartella inbox.";
    const std::string waiting = " file in attesa: un altro programma li tiene aperti.";
    HeldByName files;
    for (const char* name : {"tenuto-1.json", "tenuto-2.json"}) write_old(inbox() / name, "{}");
    const struct {
        const char* label;
        const char* line_before;  // nullptr: as the last poll left it
        std::vector<std::string> arrive;
        const char* let_go;
        const char* deleted;  // by its writer, while held
        std::string status;
    } steps[] = {
        {"two held", "prima", {"libero-1.json"}, nullptr, nullptr, verified + " 2" + waiting},
        {"nothing new", "prima", {}, nullptr, nullptr, "prima"},
        {"no change in what is held", "prima", {"libero-2.json"}, nullptr, nullptr, verified + " 2" + waiting},
        {"one let go", nullptr, {}, "tenuto-1.json", nullptr, verified + " 1" + waiting},
        {"the other let go", nullptr, {}, "tenuto-2.json", nullptr, verified},
        {"held again", "prima", {"tenuto-3.json", "libero-3.json"}, nullptr, nullptr, verified + " 1" + waiting},
        {"deleted by its writer", nullptr, {}, nullptr, "tenuto-3.json", verified},
        {"held, nothing else", "prima", {"tenuto-4.json"}, nullptr, nullptr, "1" + waiting},
        {"one more held", nullptr, {"tenuto-5.json"}, nullptr, nullptr, "2" + waiting},
        {"one deleted", nullptr, {}, nullptr, "tenuto-4.json", "1" + waiting},
        {"the last deleted", nullptr, {}, nullptr, "tenuto-5.json", ""},
    };
    std::uint64_t second = now;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        if (step.line_before) window.status_text_ = step.line_before;
        for (const std::string& name : step.arrive) write_old(inbox() / name, "{}");
        if (step.let_go) files.let_go.insert(step.let_go);
        if (step.deleted) fs::remove(inbox() / step.deleted);
        poll_inbox(&window, session, second += 3, files);
        EXPECT_EQ(window.status_text_, step.status);
    }
}

#ifdef _WIN32
// Files their writers hold open, named before free ones (a batch of a writer that hangs): the
// looks that find them held cost the free files nothing, so free files are taken from the poll
// that is past them on, and the note says how many wait with every status; once the writers
// let go, every file is taken and the note goes.
TEST(InboxHeldFile, HeldFilesNamedFirstHoldNoFreeFileBackAndTheNoteGoesWithThem)
{
    TempDir temp;
    FakeWindow window;
    Session session = testing::monitoring_session(temp / "data");
    const fs::path inbox = session.data_dir / "inbox";
    fs::create_directories(inbox);
    constexpr int held = 300;
    constexpr int free_files = 64;
    std::vector<std::unique_ptr<testing::OneHandleWriter>> writers;
    for (int i = 0; i < held; ++i) {
        writers.push_back(std::make_unique<testing::OneHandleWriter>(inbox / numbered("a-", i)));
        ASSERT_TRUE(writers.back()->is_open());
        writers.back()->write(R"({"system": "tenuto"})");
        ASSERT_NO_FATAL_FAILURE(writers.back()->pause_a_minute());
    }
    for (int i = 0; i < free_files; ++i) write_old(inbox / numbered("b-", i), R"({"system": "libero"})");
    // No time share: each poll looks at 128 held files it did not know, or at 16 others.
    const PollLimits limits{1000, max_events, std::chrono::milliseconds(0), 16, 128};
    std::uint64_t second = now;
    for (int poll = 0; poll < 3; ++poll) poll_inbox(&window, session, second += 3, platform::system_files(), limits);
    EXPECT_EQ(testing::source_files(session).size(), 15u);
    EXPECT_EQ(window.status_text_,
              "15 operazioni verificate dalla cartella inbox. 300 file in attesa: un altro programma li tiene aperti.");

    for (auto& writer : writers) writer->close();
    for (int poll = 0; poll < 100 && files_waiting(session.data_dir) > 0; ++poll) {
        poll_inbox(&window, session, second += 3, platform::system_files(), limits);
    }
    EXPECT_EQ(testing::source_files(session).size(), static_cast<std::size_t>(held + free_files));
    EXPECT_EQ(window.status_text_.find("in attesa"), std::string::npos) << window.status_text_;
}
#endif

#ifdef _WIN32
// A claimed file that another program holds (a backup tool or virus scanner reading it) stays in
// its claim folder, whether the hold bites as it is read or at its archive: the status line says
// it waits, and that it is refused once let go.
TEST(InboxHeldFile, AClaimedFileHeldByAnotherProgramIsSaidToWait)
{
    class HeldInClaim : public platform::FileOperations {
    public:
        explicit HeldInClaim(bool as_read) : as_read(as_read) {}
        platform::BoundedRead read_regular_file(const platform::OpenFolder& folder, const fs::path& name,
                                                std::uintmax_t limit) const override
        {
            if (holding && as_read && name == "rotto.json" && claimed(folder)) {
                platform::BoundedRead read;
                read.status = platform::ReadStatus::failed;
                read.error = sharing_violation();
                return read;
            }
            return platform::FileOperations::read_regular_file(folder, name, limit);
        }
        std::error_code rename_no_replace(const platform::OpenFolder& from_folder, const fs::path& from,
                                          const platform::OpenFolder& to_folder, const fs::path& to) const override
        {
            if (holding && from == "rotto.json" && claimed(from_folder)) return sharing_violation();
            return platform::FileOperations::rename_no_replace(from_folder, from, to_folder, to);
        }
        bool holding = true;

    private:
        static bool claimed(const platform::OpenFolder& folder)
        {
            return folder.path().parent_path().filename() == "claimed";
        }
        static std::error_code sharing_violation()
        {
            return std::error_code(ERROR_SHARING_VIOLATION, std::system_category());
        }
        bool as_read;
    };
    for (const bool as_read : {false, true}) {
        SCOPED_TRACE(as_read ? "held as it is read" : "held at its archive");
        TempDir temp;
        Session session = testing::monitoring_session(temp / "data");
        FakeWindow window;
        HeldInClaim files(as_read);
        fs::create_directories(session.data_dir / "inbox" / "processed");
        fs::create_directories(session.data_dir / "inbox" / "rejected");
        write_old(session.data_dir / "inbox" / "rotto.json", "x");
        poll_inbox(&window, session, now, files);
        EXPECT_EQ(window.status_text_, "1 file in attesa: un altro programma li tiene aperti.");
        window.status_text_ = "prima";
        poll_inbox(&window, session, now + 3, files);
        EXPECT_EQ(window.status_text_, "prima");
        EXPECT_EQ(files_waiting(session.data_dir), 1u);
        // Said with what else a poll says while it waits.
        write_old(session.data_dir / "inbox" / "libero.json", "{}");
        poll_inbox(&window, session, now + 4, files);
        EXPECT_EQ(window.status_text_,
                  "1 operazioni verificate dalla cartella inbox. 1 file in attesa: un altro programma li tiene aperti.");
        files.holding = false;
        poll_inbox(&window, session, now + 6, files);
        EXPECT_EQ(window.status_text_, "1 file rifiutati: controlla il motivo qui sotto.");
        EXPECT_EQ(files_waiting(session.data_dir), 0u);
    }
}
#endif

// Where nothing is held, each poll starts again at the first name: a file that arrives with a
// name before those the last poll stopped at is taken first.
TEST_F(InboxTest, WithNothingHeldEachPollTakesFilesInNameOrder)
{
    for (const char* name : {"b1.json", "b2.json", "b3.json"}) write_old(inbox() / name, R"({"system": "s"})");
    const PollLimits limits{2, max_events, std::chrono::milliseconds(0), 16};
    poll_inbox(&window, session, now, platform::system_files(), limits);
    write_old(inbox() / "a0.json", R"({"system": "s"})");
    poll_inbox(&window, session, now + 3, platform::system_files(), limits);
    EXPECT_EQ(sources(), (std::vector<std::string>{"b1.json", "b2.json", "a0.json", "b3.json"}));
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
    EXPECT_TRUE(fs::exists(inbox() / "ok.json"));
    EXPECT_FALSE(saved_register().settings.monitoring);
    EXPECT_EQ(session.rejected_summary, "");

    fs::remove_all(claimed() / "0.reason.tmp");
    toggle_automatic_check(&window, session);
    poll_inbox(&window, session, now + 3);
    EXPECT_EQ(window.status_text_, "1 operazioni verificate; 1 file rifiutati.");
    EXPECT_EQ(read_file(rejected() / "bad.reason.txt"), "JSON non valido: expected value at line 1 column 1");
    EXPECT_TRUE(fs::exists(processed() / "ok.json"));
    EXPECT_EQ(files_waiting(session.data_dir), 0u);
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
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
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
    EXPECT_FALSE(fs::exists(claimed() / "0.reason.tmp"));
    EXPECT_TRUE(fs::exists(claimed() / "bad.json"));
}
#endif

}  // namespace
}  // namespace velmora
