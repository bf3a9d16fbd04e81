// A register whose save failed is never called saved: the report panel's note says why the
// finished check is not saved, and every later status that saves nothing keeps saying so,
// until a save succeeds.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "compliance/exports/evidence_folder.h"
#include "compliance/exports/exports.h"
#include "compliance/exports/print_page.h"
#include "compliance/guided/guided_check.h"
#include "compliance/operations/inbox/inbox.h"
#include "compliance/operations/monitoring_export.h"
#include "compliance/operations/operation_check.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "support/answer_sets.h"
#include "support/user_profile.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t august_2026 = 1785628800;
const std::string warning = " ATTENZIONE: il registro non è salvato: ";

class UnsavedRegister : public testing::UserProfileTest {
protected:
    UnsavedRegister()
    {
        // No browser: the PDF is written by the built-in writer.
        env.set("PATH", testing::utf8_text(temp / "bin"));
        block();
    }

    // A file where the data folder's parent should be: nothing can be saved.
    void block() { testing::write_file(temp / "blocked", "x"); }
    void unblock() { fs::remove(temp / "blocked"); }

    // A guided check finished whose save fails; gives the save's message.
    std::string finish_unsaved()
    {
        session.data_dir = temp / "blocked" / "velmora-eu";
        session.current_answers = {};
        for (const auto& [key, yes] : testing::answers_with({"eu_market", "is_ai", "control_literacy"}))
            session.current_answers[key] = yes;
        window.set_intended_use("Chatbot per i clienti");
        window.set_selected_role("Fornitore");
        compute_and_save(&window, session, august_2026);
        const std::string status = window.status_text();
        EXPECT_EQ(status.rfind("ERRORE: impossibile creare ", 0), 0u) << status;
        return status.substr(std::string("ERRORE: ").size());
    }

    // An operation checked by hand, which saves the register.
    void check_an_operation()
    {
        window.set_op_system("Assistente clienti");
        window.set_op_ai_interaction(true);
        window.set_op_disclosure(true);
        check_operation(&window, session, august_2026 + 60);
    }
};

TEST_F(UnsavedRegister, AFinishedCheckWhoseSaveFailedIsNeverCalledSaved)
{
    const std::string why = finish_unsaved();

    EXPECT_FALSE(window.report_text().empty());
    EXPECT_EQ(window.report_note(),
              "Il controllo non è salvato: " + why +
                  ". Il report resta in questa finestra e puoi esportarne una copia. Rimedia alla causa senza "
                  "chiudere Velmora EU: il prossimo salvataggio che riesce, di qualsiasi modifica, scrive anche "
                  "questo controllo nel registro.");
    EXPECT_EQ(window.report_note().find("Il controllo è salvato"), std::string::npos);

    // The next finish, with the cause gone, is saved and says so.
    unblock();
    compute_and_save(&window, session, august_2026 + 1);
    EXPECT_EQ(window.status_text(), "Controllo e report completo salvati sul computer.");
    EXPECT_EQ(window.report_note(), saved_report_note);
}

// After a failed save, what saves nothing adds to its own news that the register is not saved.
TEST_F(UnsavedRegister, EveryStatusThatSavesNothingKeepsTheWarning)
{
    const std::string why = finish_unsaved();
    struct Case {
        const char* action;
        std::function<void()> run;
        std::string news;  // how the status begins
    };
    const Case cases[] = {
        {"txt", [&] { export_report_txt(&window, session); }, "Report salvato sul computer."},
        {"rtf", [&] { export_report_rtf(&window, session); }, "Report salvato sul computer."},
        {"pdf", [&] { export_report_pdf(&window, session); }, "Report salvato sul computer."},
        {"register", [&] { export_register(&window, session); }, "Registro esportato: "},
        // Opened or not, as the system's file manager is there or not.
        {"evidence folder", [&] { create_evidence_folder(&window, session); }, "Fascicolo creato"},
        {"open evidence folder",
         [&] {
             fs::remove_all(session.evidence_folder_path.value());
             open_evidence_folder(&window, session);
         },
         "Impossibile aprire il fascicolo: la cartella "},
        {"monitoring report", [&] { export_monitoring_report(&window, session); }, "Prima controlla un'operazione."},
        {"linking", [&] { export_linking_kit(&window, session); },
         "Collegamento preparato: istruzioni e formato esportati."},
        {"operation refused", [&] { check_operation(&window, session, august_2026); },
         "Inserisci il nome del sistema prima di ottenere il risultato."},
        {"answer", [&] { answer_question(&window, session, true); }, "Risposta 1 di 40 registrata."},
        {"reset", [&] { reset_guided_check(&window, session); }, "Percorso azzerato."},
        {"finish refused", [&] { compute_and_save(&window, session, august_2026); }, "Completa i campi obbligatori."},
        // The poll's own save fails as well: its stop is the news.
        {"poll",
         [&] {
             session.state.settings.monitoring = true;
             poll_inbox(&window, session, august_2026);
         },
         "Controllo automatico fermato: "},
    };
    for (const Case& c : cases) {
        window.set_status_text("");
        c.run();
        const std::string status = window.status_text();
        EXPECT_EQ(status.rfind(c.news, 0), 0u) << c.action << ": " << status;
        EXPECT_TRUE(status.ends_with(warning + why + ".")) << c.action << ": " << status;
        EXPECT_EQ(status.find(warning), status.rfind(warning)) << c.action << ": " << status;
    }
    // The export's own sentence is closed before the warning.
    export_register(&window, session);
    EXPECT_NE(window.status_text().find(".json." + warning), std::string::npos) << window.status_text();
}

TEST_F(UnsavedRegister, ASaveThatSucceedsEndsTheWarningAndALaterFailureKeepsTheCheckSaved)
{
    finish_unsaved();
    unblock();
    check_an_operation();
    EXPECT_TRUE(window.status_text().ends_with(" — operazione controllata e registrata.")) << window.status_text();
    EXPECT_EQ(window.status_text().find("ATTENZIONE"), std::string::npos) << window.status_text();
    EXPECT_EQ(window.report_note(), saved_report_note);
    const auto stored = read_state(testing::read_file(session.data_dir / "state.json"));
    ASSERT_TRUE(stored.has_value()) << stored.error();
    EXPECT_EQ(stored.value().assessments.size(), 1u);
    export_report_txt(&window, session);
    EXPECT_EQ(window.status_text(), "Report salvato sul computer.");

    // The folder moved away: the check is in the register file already, the new record is not.
    fs::rename(temp / "blocked", temp / "moved");
    block();
    check_an_operation();
    const std::string status = window.status_text();
    ASSERT_EQ(status.rfind("ERRORE: impossibile creare ", 0), 0u) << status;
    EXPECT_EQ(window.report_note(), saved_report_note);
    export_report_txt(&window, session);
    EXPECT_EQ(window.status_text(), "Report salvato sul computer." + warning + status.substr(8) + ".");
}

}  // namespace
}  // namespace velmora
