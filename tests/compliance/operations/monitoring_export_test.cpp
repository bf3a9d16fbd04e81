/*
 * Tests the two export actions: the monitoring report and the linking kit. Each one writes into
 * the fixture's exports() folder and reports back through the window's status text and saved
 * notice. export_monitoring_report writes the report of the last event in session.state.events.
 * export_linking_kit writes the instructions file first and then the event schema, so a schema
 * failure still leaves the instructions behind. A write failure shows an "Errore durante il
 * salvataggio" status and keeps the notice hidden, and a null window writes nothing. One test
 * feeds the example from the instructions back through poll_inbox.
 */
#include "compliance/operations/monitoring_export.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "compliance/operations/event_schema.h"
#include "compliance/operations/inbox/inbox.h"
#include "compliance/register/json/json.h"
#include "platform/os_error.h"
#include "support/fake_window.h"
#include "support/test_files.h"
#include "support/user_profile.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using platform::display_path;
using testing::read_file;
using testing::write_file;

class MonitoringExportTest : public testing::UserProfileTest {
protected:
    // The data folder is placed under the fixture's temporary tree, so the inbox path named in the
    // instructions is also inside it.
    MonitoringExportTest() { session.data_dir = temp / "data"; }
};

// With no recorded events there is no report to write, so the export stops at a status message and
// creates no file.
TEST_F(MonitoringExportTest, NoOperationYet)
{
    export_monitoring_report(&window, session);
    EXPECT_EQ(window.status_text_, "Prima controlla un'operazione.");
    EXPECT_FALSE(fs::exists(exports() / "velmora-eu-report-monitoraggio.txt"));
    EXPECT_FALSE(window.saved_notice_visible_);
}

TEST_F(MonitoringExportTest, WritesTheNewestRecordsReport)
{
    session.state.events.push_back(EventRecord{1, "a.json", {}, "CONSENTITO", true, "low", {}, "vecchio"});
    // The newest record is the last one pushed, not the one with the worse verdict; its report
    // text is written byte for byte.
    session.state.events.push_back(EventRecord{2, "b.json", {}, "ATTENZIONE", false, "high", {}, "RISULTATO: NO\nultimo"});
    export_monitoring_report(&window, session);
    const fs::path file = exports() / "velmora-eu-report-monitoraggio.txt";
    EXPECT_EQ(read_file(file), "RISULTATO: NO\nultimo");
    EXPECT_EQ(window.saved_notice_text_, "File: " + display_path(file));
    EXPECT_TRUE(window.saved_notice_visible_);
    EXPECT_EQ(window.status_text_, "Report salvato sul computer.");
}

TEST_F(MonitoringExportTest, ExportFailureIsReported)
{
    // A plain file where the Documents folder should be makes folder creation fail for both
    // exports.
    write_file(temp / "profile" / "Documents", "un file al posto della cartella");
    session.state.events.push_back(EventRecord{1, "a.json"});
    export_monitoring_report(&window, session);
    EXPECT_EQ(window.status_text_.rfind("Errore durante il salvataggio: impossibile creare ", 0), 0u)
        << window.status_text_;
    export_linking_kit(&window, session);
    EXPECT_EQ(window.status_text_.rfind("Errore durante il salvataggio: impossibile creare ", 0), 0u)
        << window.status_text_;
    // After either failure the saved notice remains hidden.
    EXPECT_FALSE(window.saved_notice_visible_);
}

TEST_F(MonitoringExportTest, LinkingKitWritesInstructionsAndSchema)
{
    export_linking_kit(&window, session);
    const fs::path instructions = exports() / "velmora-eu-istruzioni-collegamento.txt";
    // The instructions embed the display form of data_dir/inbox, followed by four steps and a JSON
    // example.
    EXPECT_EQ(read_file(instructions),
              "VELMORA EU — COLLEGAMENTO AUTOMATICO\n\nCartella inbox: " + display_path(session.data_dir / "inbox") +
                  "\n\n"
                  "1. Configurare il software affinché salvi un file JSON in questa cartella per ogni operazione.\n"
                  "2. Usare il formato definito nel file velmora-eu-event-schema.json.\n"
                  "3. Avviare prima una prova con un solo file.\n"
                  "4. Attivare il controllo automatico in Velmora EU.\n\n"
                  "Esempio:\n{\n"
                  "  \"system\": \"assistente-clienti\",\n  \"affectsPerson\": true,\n  \"humanOversight\": true,\n"
                  "  \"aiInteraction\": true,\n  \"disclosure\": true,\n  \"publicAiContent\": false,\n"
                  "  \"labelled\": false\n}");
    // The schema file holds event_schema_text exactly, with nothing added.
    EXPECT_EQ(read_file(exports() / "velmora-eu-event-schema.json"), event_schema_text);
    EXPECT_EQ(window.saved_notice_text_, "File: " + display_path(instructions));
    EXPECT_TRUE(window.saved_notice_visible_);
    EXPECT_EQ(window.status_text_, "Collegamento preparato: istruzioni e formato esportati.");
}

TEST_F(MonitoringExportTest, SchemaFailureLeavesTheInstructions)
{
    // A non-empty directory at the schema's path makes only the second write fail.
    fs::create_directories(exports() / "velmora-eu-event-schema.json" / "occupied");
    export_linking_kit(&window, session);
    EXPECT_EQ(window.status_text_.rfind("Errore durante il salvataggio: ", 0), 0u) << window.status_text_;
    // The instructions were written before the schema failed, so they stay on disk.
    EXPECT_TRUE(fs::exists(exports() / "velmora-eu-istruzioni-collegamento.txt"));
    EXPECT_FALSE(window.saved_notice_visible_);
}

TEST(EventSchema, IsSixteenLinesOfValidJson)
{
    const std::string_view text = event_schema_text;
    // Fifteen line feeds and no trailing one give sixteen lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15);
    EXPECT_NE(text.back(), '\n');
    EXPECT_TRUE(parse_json(text).has_value());
    // Only "system" is required, and it must be a non-empty string; the other fields are booleans.
    EXPECT_NE(text.find("\n  \"required\": [\"system\"],\n"), std::string_view::npos);
    EXPECT_NE(text.find("\n    \"system\": { \"type\": \"string\", \"minLength\": 1 },\n"), std::string_view::npos);
    EXPECT_NE(text.find("\n    \"labelled\": { \"type\": \"boolean\" }\n  }\n}"), std::string_view::npos);
}

TEST_F(MonitoringExportTest, ExampleOfTheInstructionsIsAccepted)
{
    // The example is the last part of the text, so cutting from the newline before "{" keeps the
    // whole JSON object.
    const std::string text = linking_instructions(session.data_dir / "inbox");
    write_file(session.data_dir / "inbox" / "esempio.json", text.substr(text.find("\n{\n") + 1));
    session.state.settings.monitoring = true;
    // The example pairs affectsPerson with humanOversight and aiInteraction with disclosure, and
    // has publicAiContent false, so no rule fires and the verdict is CONSENTITO.
    poll_inbox(&window, session, 1785628800);
    ASSERT_EQ(session.state.events.size(), 1u);
    EXPECT_EQ(session.state.events[0].verdict, "CONSENTITO");

    export_monitoring_report(&window, session);
    // The exported report is the report of the event that was just polled.
    EXPECT_EQ(read_file(exports() / "velmora-eu-report-monitoraggio.txt"), session.state.events[0].report);
}

TEST_F(MonitoringExportTest, GoneWindowWritesNothing)
{
    session.state.events.push_back(EventRecord{1, "a.json"});
    // With no window both exports return before creating even the exports folder.
    export_monitoring_report(nullptr, session);
    export_linking_kit(nullptr, session);
    EXPECT_FALSE(fs::exists(exports()));
}

}  // namespace
}  // namespace velmora
