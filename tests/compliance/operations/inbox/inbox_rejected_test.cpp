/*
 * Checks the rejected-files summary. list_rejected_files reads the *.reason.txt files in
 * inbox/rejected and gives at most ten lines, newest first, each as "name — reason".
 * format_rejected_files joins those lines with newlines, or gives a fixed text when there are
 * none. After each poll the session's summary must equal a fresh listing of the folder.
 */
#include "compliance/operations/inbox/inbox_fixture.h"

namespace velmora {
namespace {

TEST_F(InboxTest, AcceptedAndRejectedTogether)
{
    write_file(rejected() / "vecchio.reason.txt", "motivo vecchio");
    // Dated an hour back, the old reason sorts after the new refusal.
    fs::last_write_time(rejected() / "vecchio.reason.txt", fs::file_time_type::clock::now() - std::chrono::hours(1));
    write_file(inbox() / "a.json", R"([{"system": "x"}, {"system": "y"}])");
    write_old(inbox() / "b.json", "{");
    poll();
    EXPECT_EQ(window.status_text_, "2 operazioni verificate; 1 file rifiutati.");
    EXPECT_EQ(session.rejected_summary,
              "b — JSON non valido: EOF while parsing an object at line 1 column 1\nvecchio — motivo vecchio");
    EXPECT_EQ(saved_register().events.size(), 2u);
}

// The rejected-files text after each poll is what a fresh look at the folder gives, also when
// reason files were removed or added by hand in between.
TEST_F(InboxTest, RejectedFilesTextFollowsTheFolder)
{
    // Seeds the session's lines from the folder, as a start would, before any poll runs.
    session.rejected_lines = list_rejected_lines(session.data_dir);
    const auto expect_fresh = [&] {
        EXPECT_EQ(session.rejected_summary, format_rejected_files(list_rejected_files(session.data_dir)));
    };
    // Fourteen polls each refuse one more file. Poll 5 removes a reason by hand and poll 9 adds
    // one, both without going through a poll.
    for (int poll_number = 0; poll_number < 14; ++poll_number) {
        SCOPED_TRACE(poll_number);
        write_file(inbox() / ("rotto-" + std::to_string(poll_number) + ".json"), "x");
        if (poll_number == 5) fs::remove(rejected() / "rotto-1.reason.txt");
        if (poll_number == 9) write_file(rejected() / "a-mano.reason.txt", "scritto a mano");
        poll_inbox(&window, session, now + 3 * poll_number);
        expect_fresh();
    }
    // The newest refusal, rotto-13, heads the list.
    EXPECT_EQ(session.rejected_summary.substr(0, session.rejected_summary.find('\n')),
              "rotto-13 — JSON non valido: expected value at line 1 column 1");
    EXPECT_NE(session.rejected_summary.find("a-mano — scritto a mano"), std::string::npos);
}

// A reason dated past what 64-bit nanoseconds hold is the newest there is, never the oldest.
TEST(RejectedFiles, AReasonDatedFarAheadIsListedFirst)
{
    TempDir dir;
    const fs::path folder = dir / "inbox" / "rejected";
    const auto current = static_cast<std::int64_t>(now_unix_seconds());
    struct Reason {
        const char* name;
        std::int64_t seconds;
    };
    // The order follows each file's seconds, so futuro and remoto, dated far ahead, come before
    // oggi and ieri.
    for (const Reason& r : {Reason{"ieri", current - 24 * 3600}, Reason{"futuro", 10'413'792'000},
                            Reason{"oggi", current - 60}, Reason{"remoto", 8'000'000'000}}) {
        const fs::path file = folder / (std::string(r.name) + ".reason.txt");
        write_file(file, std::string("motivo ") + r.name);
        ASSERT_TRUE(testing::set_modified_seconds(file, r.seconds)) << r.name;
    }
    EXPECT_EQ(list_rejected_files(dir.path()),
              (std::vector<std::string>{"futuro — motivo futuro", "remoto — motivo remoto", "oggi — motivo oggi",
                                        "ieri — motivo ieri"}));
}

TEST(RejectedFiles, TenNewestReasonsFirstOneLineEach)
{
    TempDir dir;
    const fs::path folder = dir / "inbox" / "rejected";
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (int i = 0; i < 12; ++i) {
        const fs::path file = folder / ("f" + std::to_string(i) + ".reason.txt");
        // The leading spaces and trailing newline are trimmed from the listed reason.
        write_file(file, "  motivo " + std::to_string(i) + "\n");
        fs::last_write_time(file, base + std::chrono::minutes(i));
    }
    write_file(folder / "nota.reason.reason.txt", "riga uno\nriga due");
    fs::last_write_time(folder / "nota.reason.reason.txt", base + std::chrono::hours(2));
    write_file(folder / "f99.json", "not a reason");
    if (posix_system) fs::create_symlink("/etc/hostname", folder / "link.reason.txt");
    // Written now, this file and the link are newer than every other, yet nota comes first, so
    // neither of them is listed.
    write_file(folder / "latin1.reason.txt", "caff\xE8");

    const std::vector<std::string> lines = list_rejected_files(dir.path());
    // nota plus f11 down to f3 make ten lines; f2, f1 and f0 are dropped as the oldest.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "nota — riga uno\xEF\xBF\xBDriga due");
    EXPECT_EQ(lines[1], "f11 — motivo 11");
    EXPECT_EQ(lines[9], "f3 — motivo 3");
    EXPECT_EQ(format_rejected_files({lines[1], lines[2]}), "f11 — motivo 11\nf10 — motivo 10");
    EXPECT_EQ(format_rejected_files({}), "Nessun file rifiutato.");
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(list_rejected_files(dir / "missing").empty());
}

}  // namespace
}  // namespace velmora
