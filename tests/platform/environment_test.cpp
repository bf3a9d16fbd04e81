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

// The texts of system errors as they go into messages: one line, no full stop, no unfilled
// insert, and on Windows the Windows text and code even for an errno value, whose number
// would read as another Windows error (21 is "device not ready").
TEST(EnvironmentTest, ErrorTexts)
{
    const auto check_shape = [](const std::string& text, const std::string& code) {
        const std::string tail = " (os error " + code + ")";
        ASSERT_TRUE(text.ends_with(tail)) << text;
        const std::string message = text.substr(0, text.size() - tail.size());
        EXPECT_FALSE(message.empty()) << text;
        EXPECT_EQ(message.find_first_of("\r\n%"), std::string::npos) << text;
        EXPECT_FALSE(message.ends_with('.')) << text;
        EXPECT_FALSE(message.ends_with(' ')) << text;
    };
#ifdef _WIN32
    const auto windows_text = [](DWORD code) {
        return os_error_text(std::error_code(static_cast<int>(code), std::system_category()));
    };
    const struct {
        int errno_value;
        DWORD code;
    } same_cause[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED}, {EEXIST, ERROR_FILE_EXISTS},
        {EISDIR, ERROR_ACCESS_DENIED},  {ENOTDIR, ERROR_DIRECTORY},    {EINVAL, ERROR_INVALID_PARAMETER},
        {ENOSPC, ERROR_DISK_FULL},      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    };
    for (const auto& c : same_cause) {
        EXPECT_EQ(os_error_text(c.errno_value), windows_text(c.code)) << c.errno_value;
        EXPECT_EQ(os_error_text(std::make_error_code(static_cast<std::errc>(c.errno_value))), windows_text(c.code))
            << c.errno_value;
        check_shape(windows_text(c.code), std::to_string(c.code));
    }
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED,
                             ERROR_BAD_EXE_FORMAT, ERROR_INVALID_NAME, ERROR_DIRECTORY, ERROR_ALREADY_EXISTS}) {
        check_shape(windows_text(code), std::to_string(code));
    }
    // The insert of "not a valid application" takes the program's name; without one it is left out.
    const std::error_code bad_exe(ERROR_BAD_EXE_FORMAT, std::system_category());
    const std::string named = os_error_text(bad_exe, "C:\\bin\\tool.exe");
    check_shape(named, "193");
    EXPECT_NE(named.find("C:\\bin\\tool.exe"), std::string::npos) << named;
    // An errno value with no Windows error of its cause keeps its text and shows no code.
    EXPECT_EQ(os_error_text(EDOM), std::generic_category().message(EDOM));
#else
    for (const int value : {EEXIST, ENOENT, EACCES, EISDIR}) {
        const std::string expected = std::generic_category().message(value) + " (os error " + std::to_string(value) + ")";
        EXPECT_EQ(os_error_text(value), expected);
        EXPECT_EQ(os_error_text(std::make_error_code(static_cast<std::errc>(value))), expected);
        EXPECT_EQ(os_error_text(std::make_error_code(static_cast<std::errc>(value)), "file"), expected);
        check_shape(expected, std::to_string(value));
    }
#endif
}

}  // namespace
}  // namespace velmora::platform
