/*
 * Tests open_link by putting a fake xdg-open first on PATH inside a temporary folder. write_opener
 * makes it record each address it receives, one line per call, in the calls file, so the tests can
 * compare the status text set on the window with what the handler actually got.
 */
#include "compliance/web_links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "compliance/links.h"
#include "support/fake_programs.h"
#include "support/fake_window.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using testing::FakeWindow;
using testing::ScopedEnv;
using testing::TempDir;
using testing::wait_for_calls;
using testing::write_opener;

class OpenLinkTest : public ::testing::Test {
protected:
    OpenLinkTest()
    {
        env.set("PATH", (temp / "bin").string());
        write_opener(temp / "bin" / "xdg-open", temp / "calls");
    }
    TempDir temp;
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
    EXPECT_THAT(wait_for_calls(temp / "calls", 2), ElementsAre(address + "\n", address + "\n"));
    EXPECT_EQ(address, "https://eur-lex.europa.eu/legal-content/IT/TXT/HTML/?uri=OJ:L_202401689");
}

TEST_F(OpenLinkTest, HandlerThatCannotStart)
{
    // With the opener gone the start fails, and the status carries the system text with its
    // number, 2 being ENOENT.
    std::filesystem::remove(temp / "bin" / "xdg-open");
    open_link(&window, std::string(link_address("feedback")));
    EXPECT_EQ(window.status_text_, "Impossibile aprire la pagina: No such file or directory (os error 2)");
}

TEST_F(OpenLinkTest, NothingWithoutWindow)
{
    // A null window starts nothing: only the second address shows up among the calls.
    open_link(nullptr, "https://example.invalid/closed");
    open_link(&window, "https://example.invalid/open");
    EXPECT_THAT(wait_for_calls(temp / "calls", 1), ElementsAre("https://example.invalid/open\n"));
}

}  // namespace
}  // namespace velmora
