/*
 * Checks what a poll writes to the register. A poll with no .json file saves nothing and leaves
 * the status alone. A poll whose save fails records nothing, stops the check and leaves its
 * claimed files for the next poll, which records each operation exactly once.
 */
#include "compliance/operations/inbox/inbox_fixture.h"

namespace velmora {
namespace {

TEST_F(InboxTest, NothingToDoSavesNothing)
{
    // A .txt file is not taken, so the register file is never created and the fixture's "prima"
    // status stays.
    write_file(inbox() / "nota.txt", "x");
    poll();
    EXPECT_FALSE(fs::exists(register_file()));
    EXPECT_EQ(window.status_text_, "prima");
    EXPECT_TRUE(session.state.settings.monitoring);
}

TEST_F(InboxTest, FailedSaveLeavesTheFilesForTheNextPoll)
{
    // A full register: the poll's records push the oldest out, and must bring them back.
    session.state.events = testing::register_with_events(max_events).events;
    const std::vector<EventRecord> before = session.state.events;
    // A folder at the register's path makes the save fail.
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
    // Clearing the blocker is not enough; the check must be switched on again before the next poll
    // works.
    toggle_automatic_check(&window, session);
    EXPECT_EQ(window.status_text_,
              "Controllo automatico attivato: Velmora EU ora aspetta file dai progetti collegati.");
    poll_inbox(&window, session, now + 3);
    EXPECT_EQ(window.status_text_, "1 operazioni verificate; 1 file rifiutati.");
    ASSERT_EQ(session.state.events.size(), max_events);
    // With the register at max_events, the one new operation pushes out before[0], so before[1]
    // becomes the oldest.
    EXPECT_EQ(session.state.events.front(), before[1]);
    EXPECT_EQ(session.state.events.back().sourceFile, "evt.json");
    EXPECT_EQ(files_waiting(session.data_dir), 0u);
    const AppState saved = saved_register();
    EXPECT_EQ(saved.events, session.state.events);
    EXPECT_TRUE(saved.settings.monitoring);
}

}  // namespace
}  // namespace velmora
