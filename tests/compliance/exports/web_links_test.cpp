/*
 * Checks open_link against a fake URL handler: the fixture installs a fake program in the
 * temporary bin directory where the system handler is looked up, each run of that program leaves a
 * call file under `calls`, and the tests compare the window's status text and those call files
 * with the arguments url_handler_command builds.
 */
#include "compliance/exports/web_links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "compliance/exports/links.h"
#include "platform/os_error.h"
#include "platform/programs.h"
#include "support/fake_program.h"
#include "support/fake_window.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using testing::FakeWindow;
using testing::ScopedEnv;
using testing::TempDir;

// The system's URL handler, replaced by the fake program where the system's own is looked
// for; what one call of it with `address` records.
class OpenLinkTest : public ::testing::Test {
protected:
    OpenLinkTest()
    {
        testing::use_system_programs_in(env, bin);
        std::filesystem::create_directories(calls);
        // Each start of the fake writes one call file into `calls`, which the tests read back with
        // wait_for_call_files.
        testing::install_fake_program_as(handler(), "call " + testing::step_path(calls) + "\n");
    }
    std::filesystem::path handler() const
    {
        // Only the program name is needed here, so the address passed is empty.
        return testing::system_program_in(bin, platform::url_handler_command("").program);
    }
    static std::string recorded(const std::string& address)
    {
        // One argument per line, taken from url_handler_command, so the expectations follow the
        // platform's own argument form.
        std::string lines;
        for (const auto& argument : platform::url_handler_command(address).arguments) lines += argument + "\n";
        return lines;
    }
    // temp must stay declared before bin and calls, because both are initialised from it.
    TempDir temp;
    std::filesystem::path bin = temp / "bin";
    std::filesystem::path calls = temp / "calls";
    ScopedEnv env;
    FakeWindow window;
};

TEST_F(OpenLinkTest, HandsTheAddressUnchangedToTheUrlHandler)
{
    const std::string address(link_address("ai-act"));
    open_link(&window, address);
    EXPECT_EQ(window.status_text_, "Pagina aperta nel browser.");
    window.status_text_.clear();
    open_link(&window, address);  // twice: started twice, same status
    EXPECT_EQ(window.status_text_, "Pagina aperta nel browser.");
    EXPECT_THAT(testing::wait_for_call_files(calls, 2), ElementsAre(recorded(address), recorded(address)));
    EXPECT_EQ(address, "https://eur-lex.europa.eu/legal-content/IT/TXT/HTML/?uri=OJ:L_202401689");
}

TEST_F(OpenLinkTest, HandlerThatCannotStart)
{
    // With the handler removed, the start fails and the status carries the OS text for
    // file-not-found.
    std::filesystem::remove(handler());
    open_link(&window, std::string(link_address("feedback")));
#ifdef _WIN32
    const auto not_found = std::error_code(ERROR_FILE_NOT_FOUND, std::system_category());
#else
    const auto not_found = std::make_error_code(std::errc::no_such_file_or_directory);
#endif
    EXPECT_EQ(window.status_text_, "Impossibile aprire la pagina: " + platform::os_error_text(not_found));
}

TEST_F(OpenLinkTest, NothingWithoutWindow)
{
    // Only the second call may start the handler, so exactly one call file is expected.
    open_link(nullptr, "https://example.invalid/closed");
    open_link(&window, "https://example.invalid/open");
    EXPECT_THAT(testing::wait_for_call_files(calls, 1), ElementsAre(recorded("https://example.invalid/open")));
}

}  // namespace
}  // namespace velmora
