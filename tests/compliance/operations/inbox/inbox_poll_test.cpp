/*
 * Checks the inbox poll and the automatic-check toggle at their edges: monitoring off, an inbox
 * folder that cannot be made, a save that fails, and no window. Each test reads the outcome from
 * the session state, the register file and the window's status text.
 */
#include "compliance/operations/inbox/inbox_fixture.h"

namespace velmora {
namespace {

TEST_F(InboxTest, CheckOffReadsNothing)
{
    session.state.settings.monitoring = false;
    write_file(inbox() / "evt.json", R"({"system": "a"})");
    poll();
    EXPECT_TRUE(fs::exists(inbox() / "evt.json"));
    EXPECT_TRUE(session.state.events.empty());
    EXPECT_FALSE(fs::exists(register_file()));
    // The status keeps the fixture's text, so the poll reported nothing.
    EXPECT_EQ(window.status_text_, "prima");
}

TEST_F(InboxTest, FolderFailureStopsTheCheck)
{
    session.data_dir = temp / "other";
    // A file named inbox in a fresh data folder makes creating the inbox folder fail.
    write_file(session.data_dir / "inbox", "un file, non una cartella");
    poll();
    // rfind from 0 checks only the prefix; the error detail after it varies.
    EXPECT_EQ(window.status_text_.rfind("Controllo automatico fermato: impossibile creare " +
                                            display_path(session.data_dir / "inbox") + ": ",
                                        0),
              0u)
        << window.status_text_;
    EXPECT_FALSE(session.state.settings.monitoring);
}

TEST_F(InboxTest, ToggleAlternatesAndAFailedSaveStillSwitches)
{
    session.state.settings.monitoring = false;
    toggle_automatic_check(&window, session);
    EXPECT_EQ(window.status_text_,
              "Controllo automatico attivato: Velmora EU ora aspetta file dai progetti collegati.");
    toggle_automatic_check(&window, session);
    EXPECT_EQ(window.status_text_, "Controllo automatico disattivato.");
    EXPECT_FALSE(saved_register().settings.monitoring);

    // A file where the inbox folder should be: the data folders cannot be made.
    fs::remove_all(inbox());
    write_file(inbox(), "occupied");
    toggle_automatic_check(&window, session);
    EXPECT_EQ(window.status_text_.rfind("ERRORE: ", 0), 0u) << window.status_text_;
    // The third toggle starts from off, so monitoring turns on in memory despite the failed save.
    EXPECT_TRUE(session.state.settings.monitoring);
}

TEST_F(InboxTest, GoneWindowDoesNothing)
{
    write_file(inbox() / "evt.json", "{}");
    // Without a window the file stays unread and monitoring stays on.
    poll_inbox(nullptr, session, now);
    toggle_automatic_check(nullptr, session);
    EXPECT_TRUE(fs::exists(inbox() / "evt.json"));
    EXPECT_TRUE(session.state.settings.monitoring);
}

}  // namespace
}  // namespace velmora
