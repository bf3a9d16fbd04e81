/*
 * Tests for the export handlers and their helpers. export_root_folder is checked against the
 * USERPROFILE, XDG_DOCUMENTS_DIR, HOME and APPDATA variables, and write_export_file is checked for
 * replacing files and for reporting a blocked folder. The txt, rtf and register handlers run
 * against a fake window and a session, and each test checks the written bytes, the status line and
 * the saved notice. report_rtf's escaping of each character is checked on its own.
 */
#include "compliance/exports/exports.h"

#include <gtest/gtest.h>

#include "compliance/operations/event_schema.h"
#include "compliance/register/register_json.h"
#include "platform/os_error.h"
#include "support/fake_window.h"
#include "support/system_differences.h"
#include "support/test_files.h"
#include "support/user_profile.h"

namespace velmora {
namespace {

using platform::display_path;
using testing::read_file;
using testing::ScopedEnv;
using testing::write_file;

// A file where the export folder is to be made.
const std::string folder_in_the_way = testing::system_error_text(EEXIST, 183 /* ERROR_ALREADY_EXISTS */);
// Every report_rtf result is this prefix, then the escaped body, then a closing brace; its length
// is pinned at 47 bytes below.
const std::string rtf_header = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}\\fs20\n";

// The TEST_F bodies use exports(), window and session without declaring them, so these come from
// UserProfileTest.
class ExportTest : public testing::UserProfileTest {};

TEST(ExportRootFolder, FollowsTheEnvironment)
{
    struct Case {
        // std::nullopt means the variable is unset, while an empty string means it is set but
        // empty.
        std::optional<std::string> userprofile, xdg_documents, home, appdata;
        std::string expected;
        bool posix_only = false;  // Windows knows the Documents folder from USERPROFILE alone
    };
    // USERPROFILE, when set, decides alone: in the first case it gives /p/Documents although all
    // four variables are set, and in the last case only APPDATA is set, so the application's
    // exports folder under it is used.
    const Case cases[] = {
        {"/p", "/x/Docs", "/h", "/a", "/p/Documents"},
        {"", std::nullopt, "/h", std::nullopt, "Documents"},  // set but empty: still taken
        {"/Łukasz Żółć", std::nullopt, std::nullopt, std::nullopt, "/Łukasz Żółć/Documents"},
        {std::nullopt, "/x/Docs", "/h", std::nullopt, "/x/Docs", true},
        {std::nullopt, "relative/Docs", "/h", std::nullopt, "/h/Documents", true},
        {std::nullopt, std::nullopt, "/h", std::nullopt, "/h/Documents", true},
        {std::nullopt, std::nullopt, std::nullopt, "/Città", "/Città/eu.quintavo.velmora/velmora-eu/exports"},
    };
    for (const Case& c : cases) {
        if (c.posix_only && !testing::posix_system) continue;
        // Each case gets a new ScopedEnv and sets or unsets all four variables, so no case
        // inherits another's values.
        ScopedEnv env;
        const auto apply = [&](const char* name, const std::optional<std::string>& value) {
            if (value) env.set(name, *value);
            else env.unset(name);
        };
        apply("USERPROFILE", c.userprofile);
        apply("XDG_DOCUMENTS_DIR", c.xdg_documents);
        apply("HOME", c.home);
        apply("APPDATA", c.appdata);
        // u8path keeps the non-ASCII names, such as "Łukasz Żółć", as UTF-8 on every system.
        EXPECT_EQ(export_root_folder(), testing::u8path(c.expected)) << c.expected;
    }
}

TEST_F(ExportTest, WriteExportFileCreatesTheFolderAndReplacesTheFile)
{
    auto first = write_export_file("velmora-eu-report.txt", "uno");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first.value(), exports() / "velmora-eu-report.txt");
    // The second write to the same name must replace "uno" with "due" rather than fail or append.
    auto second = write_export_file("velmora-eu-report.txt", "due");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(read_file(exports() / "velmora-eu-report.txt"), "due");
}

TEST_F(ExportTest, WriteExportFileTellsWhichFolderCannotBeCreated)
{
    // A plain file at the export folder's path makes folder creation fail with the "already
    // exists" error.
    write_file(exports(), "a file where the folder should be");
    const auto written = write_export_file("velmora-eu-report.txt", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "impossibile creare " + display_path(exports()) + ": " + folder_in_the_way);
}

TEST_F(ExportTest, TextExportWritesTheReportByteForByte)
{
    session.current_report = "VELMORA EU — REPORT\n\nRISULTATO: SÌ\nQuintavo";
    export_report_txt(&window, session);
    const auto path = exports() / "velmora-eu-report.txt";
    EXPECT_EQ(read_file(path), session.current_report);
    EXPECT_EQ(window.saved_notice_text_, "File: " + display_path(path));
    EXPECT_TRUE(window.saved_notice_visible_);
    EXPECT_EQ(window.status_text_, "Report salvato sul computer.");

    // Again: the same path, the file replaced.
    session.current_report = "altro";
    // Cleared by hand so that the second export must show the notice again.
    window.saved_notice_visible_ = false;
    export_report_txt(&window, session);
    EXPECT_EQ(read_file(path), "altro");
    EXPECT_EQ(window.saved_notice_text_, "File: " + display_path(path));
    EXPECT_TRUE(window.saved_notice_visible_);
}

TEST_F(ExportTest, ReportExportsWithoutReportWriteNothing)
{
    // A saved assessment's report does not count; only session.current_report is exported.
    Assessment saved;
    saved.report = "saved earlier";
    session.state.assessments.push_back(saved);
    // Both handlers share one signature, so they run from the same loop and neither may create the
    // export folder.
    for (auto handler : {export_report_txt, export_report_rtf}) {
        window.status_text_.clear();
        handler(&window, session);
        EXPECT_EQ(window.status_text_, "Nessun report disponibile.");
        EXPECT_FALSE(window.saved_notice_visible_);
    }
    EXPECT_FALSE(std::filesystem::exists(exports()));
}

TEST_F(ExportTest, HandlersDoNothingWithoutWindow)
{
    session.current_report = "report";
    // With a null window all three handlers return before writing anything.
    export_report_txt(nullptr, session);
    export_report_rtf(nullptr, session);
    export_register(nullptr, session);
    EXPECT_FALSE(std::filesystem::exists(exports()));
}

TEST_F(ExportTest, SaveFailureReachesTheStatusLine)
{
    write_file(exports(), "blocking file");
    session.current_report = "report";
    export_report_rtf(&window, session);
    EXPECT_EQ(window.status_text_, "Errore durante il salvataggio: impossibile creare " + display_path(exports()) +
                                       ": " + folder_in_the_way);
    EXPECT_FALSE(window.saved_notice_visible_);
}

TEST(ReportRtf, EscapesEachCharacter)
{
    struct Case {
        std::string report, body;
    };
    const Case cases[] = {
        {"Città", "Citt\\u224?"},
        {"a — b", "a \\u8212? b"},
        {"{x} \\y", "\\{x\\} \\\\y"},
        {"tab\there\rcr", "tab\there\rcr"},
        {"uno\n\ndue\n", "uno\\par\n\\par\ndue\\par\n"},
        {"\u7FFF\u8000\uFFFD", "\\u32767?\\u-32768?\\u-3?"},
        {"\U0001F600", "\\u-10179?\\u-8704?"},  // surrogate pair D83D DE00
        {"€ «»", "\\u8364? \\u171?\\u187?"},
    };
    for (const Case& c : cases) EXPECT_EQ(report_rtf(c.report), rtf_header + c.body + "}") << c.report;
    EXPECT_EQ(rtf_header.size(), 47u);
}

TEST_F(ExportTest, RtfExportWritesTheDocument)
{
    session.current_report = "Titolo\nCittà {1}";
    export_report_rtf(&window, session);
    const auto path = exports() / "velmora-eu-report.rtf";
    EXPECT_EQ(read_file(path), rtf_header + "Titolo\\par\nCitt\\u224? \\{1\\}}");
    EXPECT_EQ(window.saved_notice_text_, "File: " + display_path(path));
    EXPECT_EQ(window.status_text_, "Report salvato sul computer.");
}

TEST_F(ExportTest, RegisterExportWritesTheRegisterInMemoryAndTheSchema)
{
    // A project gives the serialized register some content to compare.
    session.state.projects.push_back(Project{"Assistente clienti", 1785628800});
    export_register(&window, session);
    const auto register_copy = exports() / "velmora-eu-registro.json";
    const auto schema = exports() / "velmora-eu-event-schema.json";
    EXPECT_EQ(read_file(register_copy), serialize_state(session.state));
    EXPECT_EQ(read_file(schema), event_schema_text);
    EXPECT_EQ(window.status_text_,
              "Registro esportato: " + display_path(register_copy) + ". Schema esportato: " + display_path(schema));
    EXPECT_FALSE(window.saved_notice_visible_);
}

TEST_F(ExportTest, RegisterExportKeepsTheCopyWhenTheSchemaFails)
{
    // A directory at the schema's path makes its finalization fail after the register copy is
    // already written. Only the status prefix is compared because the OS error text that follows
    // differs by system.
    std::filesystem::create_directories(exports() / "velmora-eu-event-schema.json");
    export_register(&window, session);
    const auto register_copy = exports() / "velmora-eu-registro.json";
    EXPECT_EQ(read_file(register_copy), serialize_state(session.state));
    EXPECT_TRUE(window.status_text_.starts_with("Registro esportato: " + display_path(register_copy) +
                                                ". ERRORE schema: impossibile finalizzare " +
                                                display_path(exports() / "velmora-eu-event-schema.json") + ": "))
        << window.status_text_;
}

TEST_F(ExportTest, RegisterExportFailureWritesNoSchema)
{
    // When the folder cannot be made, the failure reaches the status line without any "Registro
    // esportato" part.
    write_file(exports(), "blocking file");
    export_register(&window, session);
    EXPECT_EQ(window.status_text_, "Errore durante il salvataggio: impossibile creare " + display_path(exports()) +
                                       ": " + folder_in_the_way);
}

}  // namespace
}  // namespace velmora
