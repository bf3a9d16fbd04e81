// The register and the inbox where Windows differs: a register held open by another program,
// names that differ only in case, names outside the ANSI code page, paths past 260 characters.
// Built and run on every system; the cases that only Windows can show are skipped elsewhere.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "compliance/operations/inbox.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "platform/os_error.h"
#include "support/fake_window.h"
#include "support/system_differences.h"
#include "support/test_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::display_path;
using testing::FakeWindow;
using testing::read_file;
using testing::TempDir;
using testing::u8path;
using testing::utf8_text;
using testing::write_file;

constexpr std::uint64_t now = 1785628800;

AppState register_with_project(const std::string& name)
{
    AppState state;
    state.projects.push_back(Project{name, now});
    return state;
}

#ifdef _WIN32
// Another program (an editor, a backup tool, a virus scanner) holding `file` open and sharing
// it with nobody, until it lets go.
class HeldOpen {
public:
    explicit HeldOpen(const fs::path& file)
        : handle_(::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldOpen() { let_go(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void let_go()
    {
        if (held()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};
#endif

TEST(HeldRegister, ASaveWaitsForTheHolderAndFailsOnlyWhenItNeverLetsGo)
{
    ONLY_ON_WINDOWS("other systems replace a file that another program holds open");
#ifdef _WIN32
    struct Case {
        const char* label;
        std::optional<std::chrono::milliseconds> let_go_after;  // none: held for the whole save
    };
    const Case cases[] = {{"let go after 300 ms", 300ms}, {"held throughout", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        const fs::path data = temp / "data";
        const AppState first = register_with_project("primo");
        const AppState second = register_with_project("secondo");
        ASSERT_FALSE(save_state(data, first));

        HeldOpen holder(register_path(data));
        ASSERT_TRUE(holder.held());
        std::thread letting_go;
        if (c.let_go_after) {
            letting_go = std::thread([&holder, wait = *c.let_go_after] {
                std::this_thread::sleep_for(wait);
                holder.let_go();
            });
        }
        const MaybeError saved = save_state(data, second);
        if (letting_go.joinable()) letting_go.join();
        holder.let_go();

        if (c.let_go_after) {
            EXPECT_FALSE(saved) << *saved;
            EXPECT_EQ(read_file(register_path(data)), serialize_state(second));
            continue;
        }
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->starts_with("impossibile finalizzare " + display_path(register_path(data)) + ": "))
            << *saved;
        EXPECT_NE(saved->find(" (os error "), std::string::npos) << *saved;
        EXPECT_EQ(read_file(register_path(data)), serialize_state(first));
        // Once the holder has let go, the next save goes through.
        EXPECT_FALSE(save_state(data, second));
        EXPECT_EQ(read_file(register_path(data)), serialize_state(second));
    }
#endif
}

// The archive already holds a file whose name differs only in case: on Windows that is the
// same name, and the move must not replace it. Elsewhere the two names simply differ.
TEST(InboxNames, AnArchivedFileDifferingOnlyInCaseIsNeverReplaced)
{
    struct Case {
        const char* label;
        const char* archive;  // subfolder of the inbox
        std::string content;  // of the new file "Evt.json"
        std::size_t records;
    };
    const Case cases[] = {
        {"accepted", "processed", R"({"system": "nuovo"})", 1},
        {"refused", "rejected", "x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        FakeWindow window;
        Session session;
        session.data_dir = temp / "data";
        session.state.settings.monitoring = true;
        const fs::path inbox = session.data_dir / "inbox";
        const fs::path archive = inbox / c.archive;
        write_file(archive / "evt.json", "già archiviato");
        write_file(archive / "evt.reason.txt", "motivo già scritto");
        write_file(inbox / "Evt.json", c.content);

        poll_inbox(&window, session, now);

        EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
        EXPECT_FALSE(fs::exists(inbox / "Evt.json"));
        EXPECT_EQ(read_file(archive / "evt.json"), "già archiviato");
        EXPECT_EQ(read_file(archive / "evt.reason.txt"), "motivo già scritto");
        std::vector<std::string> with_new_content;
        for (const auto& entry : fs::directory_iterator(archive)) {
            if (read_file(entry.path()) == c.content) with_new_content.push_back(utf8_text(entry.path().filename()));
        }
        ASSERT_EQ(with_new_content.size(), 1u);
        EXPECT_TRUE(with_new_content[0].ends_with("Evt.json")) << with_new_content[0];
        ASSERT_EQ(session.state.events.size(), c.records);
        for (const EventRecord& e : session.state.events) EXPECT_EQ(e.sourceFile, "Evt.json");
    }
}

// A name outside the ANSI code page is archived under that very name and recorded as it is.
TEST(InboxNames, NonAsciiNameIsArchivedAndRecordedUnchanged)
{
    TempDir temp;
    FakeWindow window;
    Session session;
    session.data_dir = temp / "data";
    session.state.settings.monitoring = true;
    const fs::path inbox = session.data_dir / "inbox";
    const std::string name = "évento Łukasz 日本.json";
    write_file(inbox / u8path(name), R"({"system": "chat"})");

    poll_inbox(&window, session, now);

    ASSERT_EQ(session.state.events.size(), 1u) << window.status_text_;
    EXPECT_EQ(session.state.events[0].sourceFile, name);
    EXPECT_FALSE(fs::exists(inbox / u8path(name)));
    std::vector<std::string> archived;
    for (const auto& entry : fs::directory_iterator(inbox / "processed")) {
        archived.push_back(utf8_text(entry.path().filename()));
    }
    EXPECT_EQ(archived, std::vector<std::string>{name});
    const auto stored = read_state(read_file(register_path(session.data_dir)));
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(stored.value().events, session.state.events);
}

// A data folder whose paths pass the classic 260-character limit of Windows: saved, saved
// again over the first file, and read back.
TEST(LongPaths, ARegisterPastTheClassicPathLimitIsSavedAndReadBack)
{
    TempDir temp;
    fs::path data = temp.path();
    while (data.native().size() <= 300) data /= "cartella-dei-dati-di-velmora-eu";
    ASSERT_GT(register_path(data).native().size(), 260u);

    ASSERT_FALSE(save_state(data, register_with_project("primo")));
    const AppState second = register_with_project("secondo");
    const MaybeError saved = save_state(data, second);
    ASSERT_FALSE(saved) << *saved;

    const RegisterLoad load = load_register(data);
    EXPECT_EQ(load.which, RegisterLoadCase::loaded) << load.detail;
    EXPECT_EQ(load.state, second);
}

}  // namespace
}  // namespace velmora
