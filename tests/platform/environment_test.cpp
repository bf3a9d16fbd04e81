#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/documents.h"
#include "platform/os_error.h"
#include "support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velmora::platform {
namespace {

using velmora::testing::ScopedEnv;
using velmora::testing::u8path;

// Values outside the ANSI code page reach the folders unchanged: "Łukasz" must not turn
// into "Lukasz".
TEST(EnvironmentTest, FoldersFromVariablesKeepEveryCharacter)
{
#ifdef _WIN32
    const std::string home = "C:\\Users\\Łukasz Żółć 日本";
#else
    const std::string home = "/home/Łukasz Żółć 日本";
#endif
    ScopedEnv env;
    env.set("APPDATA", home + "\\AppData").set("USERPROFILE", home).set("VELMORA_TEST_VALUE", "évento");
    EXPECT_EQ(environment_variable("VELMORA_TEST_VALUE"), "évento");
    EXPECT_EQ(environment_variable("APPDATA"), home + "\\AppData");
    EXPECT_EQ(application_data_folder(), u8path(home + "\\AppData"));
    EXPECT_EQ(documents_folder(), u8path(home) / "Documents");
    EXPECT_EQ(display_path(*documents_folder()), home + std::string(1, std::filesystem::path::preferred_separator) + "Documents");
}

TEST(EnvironmentTest, SetButEmptyIsNotUnset)
{
    ScopedEnv env;
    env.set("APPDATA", "").set("USERPROFILE", "");
    EXPECT_EQ(environment_variable("APPDATA"), "");
    EXPECT_EQ(application_data_folder(), std::filesystem::path());
    EXPECT_EQ(documents_folder(), std::filesystem::path("Documents"));
    env.unset("APPDATA").unset("VELMORA_TEST_VALUE");
    EXPECT_EQ(environment_variable("VELMORA_TEST_VALUE"), std::nullopt);
#ifdef _WIN32
    // Without APPDATA the data folder goes to the temporary folder.
    EXPECT_EQ(application_data_folder(), std::nullopt);
#endif
    EXPECT_FALSE(temporary_folder().empty());
}

// An errno value is told by its own text: read as a Windows code, 17 ("file exists") would
// read as "not same device".
TEST(EnvironmentTest, ErrorTexts)
{
    for (const int value : {EEXIST, ENOENT, EACCES}) {
        const std::string expected = std::generic_category().message(value) + " (os error " + std::to_string(value) + ")";
        EXPECT_EQ(os_error_text(value), expected);
        EXPECT_EQ(os_error_text(std::make_error_code(static_cast<std::errc>(value))), expected);
    }
#ifdef _WIN32
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED}) {
        const std::string text = os_error_text(std::error_code(static_cast<int>(code), std::system_category()));
        const std::string tail = " (os error " + std::to_string(code) + ")";
        ASSERT_TRUE(text.ends_with(tail)) << text;
        const std::string message = text.substr(0, text.size() - tail.size());
        EXPECT_FALSE(message.empty()) << text;
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_FALSE(message.ends_with('.')) << text;
    }
#endif
}

}  // namespace
}  // namespace velmora::platform
