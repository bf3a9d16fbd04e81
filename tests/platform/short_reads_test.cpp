// Whole-file reads where each read(2) gives at most 4 KiB (support/short_reads.cpp, loaded by
// ctest with LD_PRELOAD): every file the application reads whole is read to its end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "compliance/exports/print_page.h"
#include "compliance/operations/inbox/inbox.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "platform/safe_files.h"
#include "support/fake_program.h"
#include "support/fake_window.h"
#include "support/sample_registers.h"
#include "support/sessions.h"
#include "support/test_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeWindow;
using testing::read_file;
using testing::TempDir;
using testing::utf8_text;
using testing::write_file;

// Bytes that differ along the whole file, so that no part of it passes for another.
std::string varied_bytes(std::size_t size, std::string_view start = "")
{
    // The prefix is kept as given and the loop starts after it, so `size` counts the prefix too;
    // for example, a size of 204816 with the 9-byte "%PDF-1.7 " prefix adds 204807 generated
    // letters.
    std::string bytes(start);
    // The i*7 term cycles through the letters every 26 bytes, and the i/4096 term moves that cycle
    // by one letter in each 4096-byte block, so a block that was read twice or skipped would not
    // match.
    for (std::size_t i = bytes.size(); i < size; ++i) bytes += static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return bytes;
}

// Each test gets a new TempDir, and SetUp confirms that reads are capped before the test body
// runs.
class ShortReadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the shim every test here would pass whatever the code does.
        const fs::path probe = temp / "probe";
        write_file(probe, std::string(10000, 'x'));
        const int fd = ::open(probe.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::string buffer(10000, '\0');
        // A single read asked for all 10000 bytes of a regular file; it gives exactly 4096 only
        // while the short-reads library is loaded.
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        ::close(fd);
        // A failed ASSERT in SetUp stops the test, so its body never runs without the cap.
        ASSERT_EQ(n, 4096) << "reads are not capped: run with LD_PRELOAD=" SHORT_READS_LIBRARY " (ctest does)";
    }

    // The member is built before SetUp runs, so the probe file is written inside it.
    TempDir temp;
};

TEST_F(ShortReadsTest, PlatformReadsTakeTheWholeFile)
{
    // Sizes around the cap and past the size at which a buffer comes in large pages.
    for (const std::size_t size : {std::size_t{0}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
                                   std::size_t{204816}, std::size_t{3} << 20}) {
        // SCOPED_TRACE puts the size that failed into each failure message.
        SCOPED_TRACE(size);
        const fs::path file = temp / "file";
        const std::string bytes = varied_bytes(size);
        write_file(file, bytes);
        // The limit is one past the size, so the bound itself never cuts the result short; a read
        // that stopped after its first 4096 bytes would show up here as a smaller size.
        const platform::BoundedRead bounded = platform::read_regular_file(file, size + 1);
        ASSERT_EQ(bounded.status, platform::ReadStatus::ok);
        EXPECT_EQ(bounded.bytes.size(), size);
        // Comparing with == keeps gtest from printing megabytes of text when the check fails.
        EXPECT_TRUE(bounded.bytes == bytes);
        const platform::WholeFile whole = platform::read_whole_regular_file(file);
        ASSERT_EQ(whole.status, platform::ReadStatus::ok);
        EXPECT_EQ(whole.size, size);
        EXPECT_TRUE(whole.bytes() == bytes);
    }
}

// The browser's PDF is read back before it is saved in the export folder.
TEST_F(ShortReadsTest, TheBrowsersPdfIsSavedWhole)
{
    // Only the fake chromium in temp/bin can be found, because PATH points there and both
    // ProgramFiles variables are unset.
    testing::ScopedEnv env;
    env.set("USERPROFILE", utf8_text(temp / "profile"))
        .set("PATH", utf8_text(temp / "bin"))
        .unset("ProgramFiles(x86)")
        .unset("ProgramFiles");
    // Only letters follow the prefix, so the whole PDF fits on the single "print" line of the
    // steps file, about 50 capped reads long.
    const std::string printed = varied_bytes(204816, "%PDF-1.7 ");
    // The fake program writes the text after "print " to the path in its --print-to-pdf= argument.
    testing::install_fake_program(temp / "bin", "chromium", "print " + printed + "\n");
    FakeWindow window;
    Session session;
    session.current_report = "VELMORA EU — REPORT\n\nQuintavo";

    export_report_pdf(&window, session, 30s);

    EXPECT_EQ(window.status_text_, "Report salvato sul computer.");
    const std::string saved = read_file(temp / "profile" / "Documents" / "Velmora EU" / "velmora-eu-report.pdf");
    EXPECT_EQ(saved.size(), printed.size());
    EXPECT_TRUE(saved == printed);
}

TEST_F(ShortReadsTest, AnInboxFileOfAThousandOperationsIsReadWhole)
{
    FakeWindow window;
    Session session = testing::monitoring_session(temp / "data");
    ASSERT_FALSE(ensure_data_folders(session.data_dir));
    std::string operations = "[";
    // The objects are joined with ",\n", and only the first has no separator before it.
    for (int i = 0; i < 1000; ++i) {
        operations += (i == 0 ? "" : ",\n") + std::string(R"({"system": "sistema-)") + std::to_string(i) +
                      R"(", "affectsPerson": true, "humanOversight": true})";
    }
    operations += "]";
    // This check makes sure the file spans many 4096-byte reads.
    ASSERT_GT(operations.size(), 50000u);
    const fs::path file = session.data_dir / "inbox" / "operazioni.json";
    write_file(file, operations);
    testing::date_a_minute_ago(file);  // long done by its writer

    poll_inbox(&window, session, 1785628800);

    EXPECT_EQ(window.status_text_, "1000 operazioni verificate dalla cartella inbox.");
    ASSERT_EQ(session.state.events.size(), 1000u);
    EXPECT_EQ(session.state.events.back().input.system, "sistema-999");
    // A whole read leaves the file in processed and nothing in rejected.
    EXPECT_TRUE(fs::exists(session.data_dir / "inbox" / "processed" / "operazioni.json"));
    EXPECT_TRUE(fs::is_empty(session.data_dir / "inbox" / "rejected"));
}

TEST_F(ShortReadsTest, TheRegisterIsLoadedWhole)
{
    const fs::path data = temp / "data";
    const AppState saved = testing::register_with_events(200);
    ASSERT_FALSE(save_state(data, saved));
    // The saved register must be larger than many capped reads.
    ASSERT_GT(fs::file_size(data / "state.json"), 50000u);

    const RegisterLoad load = load_register(data);

    // On failure, load.detail is printed with the message.
    ASSERT_EQ(load.which, RegisterLoadCase::loaded) << load.detail;
    // The two states are compared through their serialized text.
    EXPECT_EQ(serialize_state(load.state), serialize_state(saved));
}

}  // namespace
}  // namespace velmora
