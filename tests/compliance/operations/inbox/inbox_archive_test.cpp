#include "compliance/operations/inbox/inbox_fixture.h"

namespace velmora {
namespace {

TEST_F(InboxTest, NameCollisionsKeepEveryFile)
{
    write_file(processed() / "evt.json", "primo");
    write_file(processed() / "1785628800-evt.json", "secondo");
    write_file(rejected() / "bad.reason.txt", "motivo precedente");
    write_file(inbox() / "evt.json", R"({"system": "terzo"})");
    write_file(inbox() / "bad.json", "x");
    poll();
    EXPECT_EQ(read_file(processed() / "evt.json"), "primo");
    EXPECT_EQ(read_file(processed() / "1785628800-evt.json"), "secondo");
    EXPECT_EQ(read_file(processed() / "1785628800-2-evt.json"), R"({"system": "terzo"})");
    EXPECT_EQ(sources(), std::vector<std::string>{"evt.json"});
    // A reason file already there counts as taken: the rejected file gets a new name.
    EXPECT_EQ(read_file(rejected() / "bad.reason.txt"), "motivo precedente");
    EXPECT_EQ(read_file(rejected() / "1785628800-bad.json"), "x");
    EXPECT_EQ(read_file(rejected() / "1785628800-bad.reason.txt").rfind("JSON non valido: ", 0), 0u);
}

struct LongNameCase {
    std::size_t bytes;  // of the inbox name
    bool refused;
    bool collides;
};

// A name of the given length: "è" (two bytes) throughout, so any cut may fall inside a
// character, and ".json".
std::string long_name(std::size_t bytes)
{
    const std::size_t stem = bytes - 5;
    std::string name = stem % 2 == 1 ? "x" : "";
    for (std::size_t i = 0; i < stem / 2; ++i) name += "\u00E8";
    return name + ".json";
}

TEST_F(InboxTest, LongNamesAreArchivedWithinTheNameLimitAndNeverStallTheCheck)
{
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
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.collides) write_file(folder / u8path(name), "già qui");
        session.state.events.clear();

        // Twice in the same second: the second file needs a further free name. (A register
        // holding this second's record of the name would keep the second file waiting for the
        // next second; each round starts from an empty one.)
        std::size_t records = 0;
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
        ASSERT_EQ(archived.size(), 2u);
        EXPECT_EQ(reasons, c.refused ? 2u : 0u);
        for (const std::string& found : archived) {
            EXPECT_TRUE(found.ends_with(".json")) << found;
            // The time prefix and the start of the name stay.
            if (found != name) {
                EXPECT_EQ(found.rfind("1785628800-", 0), 0u) << found;
            }
            EXPECT_NE(found.find(name.substr(0, 100)), std::string::npos) << found;
            if (c.refused) {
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
    EXPECT_EQ(archive_destination(folder, "evt.json", now), folder / "evt.json");
    write_file(folder / "evt.reason.txt", "");
    EXPECT_EQ(archive_destination(folder, "evt.json", now), folder / "1785628800-evt.json");
    write_file(folder / "1785628800-evt.json", "");
    EXPECT_EQ(archive_destination(folder, "evt.json", now), folder / "1785628800-2-evt.json");
    SKIP_ON_WINDOWS("a plain user cannot make symbolic links");
    fs::create_symlink("nowhere", folder / "1785628800-2-evt.json");  // a dangling link is something too
    EXPECT_EQ(archive_destination(folder, "evt.json", now), folder / "1785628800-3-evt.json");
}

// Refuses the moves of one file name into one folder.
class RefusingMovesInto : public platform::FileOperations {
public:
    RefusingMovesInto(std::string name, fs::path folder) : name_(std::move(name)), folder_(std::move(folder)) {}
    std::error_code rename_no_replace(const platform::OpenFolder& from_folder, const fs::path& from,
                                      const platform::OpenFolder& to_folder, const fs::path& to) const override
    {
        if (from == name_ && to_folder.path() == folder_) return testing::access_denied();
        return platform::FileOperations::rename_no_replace(from_folder, from, to_folder, to);
    }

private:
    std::string name_;
    fs::path folder_;
};

TEST_F(InboxTest, FailedMovePartWayRecordsEachOperationOnce)
{
    struct Case {
        const char* label;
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

        EXPECT_EQ(window.status_text_, "Controllo automatico fermato: impossibile archiviare " + display_path(c.from) +
                                           " in " + display_path(c.refused_into / "b.json") + ": " +
                                           platform::os_error_text(testing::access_denied()));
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

}  // namespace
}  // namespace velmora
