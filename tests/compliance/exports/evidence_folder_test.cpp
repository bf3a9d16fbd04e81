/*
 * Tests the evidence folder for a saved check. It covers how the check's id becomes a folder name
 * and how a checklist is built from section 7 of the report plus article 50 items chosen by role
 * and answers. It also covers the handlers that create and reopen the folder and report through
 * the window's status text. Small helpers build Assessments with a fixed project and time, wrap
 * lines in a report section 7 and pull article 50 items out of a checklist. The fixture stands in
 * a recording file manager under the name the system one is looked for, and saves two checks, the
 * last of which the handlers use.
 */
#include "compliance/exports/evidence_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/os_error.h"
#include "platform/programs.h"
#include "support/answer_sets.h"
#include "support/fake_program.h"
#include "support/fake_window.h"
#include "support/system_differences.h"
#include "support/user_profile.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using platform::display_path;
using testing::answers_with;
using testing::read_file;
using testing::utf8_text;
using testing::wait_for_call_files;
using testing::write_file;

const std::string guidelines =
    "https://digital-strategy.ec.europa.eu/en/library/guidelines-transparency-obligations-providers-and-deployers-ai-systems";

// Project name and createdAt are fixed. With an empty id, the folder name falls back to
// "controllo-1785628800", built from this createdAt.
Assessment assessment(std::string id, std::string role, Answers answers, std::string report)
{
    Assessment a;
    a.assessmentId = std::move(id);
    a.projectName = "Assistente clienti";
    a.role = std::move(role);
    a.createdAt = 1785628800;
    a.answers = std::move(answers);
    a.report = std::move(report);
    return a;
}

// Builds a report whose section 7 holds exactly `lines`, closed by a blank line before the "8."
// heading. The checklist takes its items from between these two headings.
std::string with_section_seven(std::string_view lines)
{
    return "VELMORA EU — REPORT\n\n7. DOCUMENTI E PROVE DA CONSERVARE\n" + std::string(lines) +
           "\n\n8. COSA FARE\n1. Fare\n\nQuintavo";
}

// Removes a stand-in program that may not have ended yet: it writes its call file just before
// it ends, and Windows deletes no running program.
void remove_program(const std::filesystem::path& program)
{
    std::error_code error;
    // Retries every 50 ms, up to 200 times (about ten seconds), only while removal fails with an
    // error set. A return of false without an error means the file is already gone, which also
    // ends the loop.
    for (int attempt = 0; attempt < 200 && !std::filesystem::remove(program, error) && error; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(std::filesystem::exists(program));
}

// The article 50 items of a checklist, without the heading.
std::vector<std::string> article_50_items(const std::string& checklist)
{
    // Returns nothing when the heading is absent. For example, "...ARTICOLO
    // 50\nA\nB\n\nInserisci..." yields {"A", "B"}.
    std::vector<std::string> items;
    const std::string heading = "\n\nPROVE SPECIFICHE — ARTICOLO 50\n";
    const auto start = checklist.find(heading);
    if (start == std::string::npos) return items;
    std::string_view rest = std::string_view(checklist).substr(start + heading.size());
    // When no blank line follows, find gives npos and substr keeps the whole remainder.
    rest = rest.substr(0, rest.find("\n\n"));
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        items.emplace_back(rest.substr(0, end));
        // A last item without a trailing newline ends the loop after it is stored.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return items;
}

TEST(EvidenceFolderName, KeepsSafeCharactersOnly)
{
    // Each character outside the kept set becomes one underscore, "è" included, and so do dots and
    // slashes. That is why "../.." becomes five underscores. An empty id falls back to
    // "controllo-" plus createdAt. The Windows device names "con" and "LPT1" gain a trailing
    // underscore, matched regardless of case, while "COM" with no digit is kept.
    const std::pair<std::string, std::string> cases[] = {
        {"VEU-1785628800-0007", "VEU-1785628800-0007"},
        {"VEU 1/2\\3:è.", "VEU_1_2_3___"},  // one underscore per character, è included
        {"../..", "_____"},
        {"", "controllo-1785628800"},
        {"con", "con_"},
        {"LPT1", "LPT1_"},
        {"COM", "COM"},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(evidence_folder_name(assessment(id, "Fornitore", {}, "")), name) << id;
    }
    // A name too long for the file system is shortened, and stays distinct.
    const std::string long_a = evidence_folder_name(assessment(std::string(300, 'a'), "", {}, ""));
    const std::string long_b = evidence_folder_name(assessment(std::string(299, 'a') + "b", "", {}, ""));
    EXPECT_EQ(long_a.size(), 97u);
    EXPECT_TRUE(long_a.starts_with(std::string(80, 'a') + "-"));
    EXPECT_NE(long_a, long_b);
}

TEST(EvidenceChecklist, ProviderOfTheAppliedReport)
{
    // A full provider checklist is compared against a stored expected file, built from a report
    // kept in the test data.
    const std::string report = read_file(std::filesystem::path(TEST_DATA_DIR) / "report_applicable.txt");
    Assessment a = assessment("VEU-1827745845-0012", "Fornitore",
                              answers_with({"eu_market", "is_ai", "control_literacy", "social_scoring",
                                            "high_employment", "control_risk", "control_docs", "chatbot",
                                            "generated_content", "public_interest_text", "public_interest_review",
                                            "editorial_responsibility", "gpai_provider"}),
                              report);
    a.projectName = "Selezione del personale";
    EXPECT_EQ(evidence_checklist(a), read_file(std::filesystem::path(TEST_DATA_DIR) / "checklist_provider.txt"));
}

TEST(EvidenceChecklist, DeployerWithBlankAndIndentedLines)
{
    // Section 7 lines are trimmed and blank or space-only lines are dropped. The PRESENTE line
    // becomes DA CONSERVARE and the MANCANTE line stays MANCANTE. The sentence with only a
    // lower-case "mancanti" becomes DA VERIFICARE. A deployer answering deepfake together with
    // control_disclosure gets the label item as DA CONSERVARE.
    const Assessment a = assessment(
        "VEU-1", "Utilizzatore", answers_with({"deepfake", "control_disclosure"}),
        with_section_seven("  Art. 9 | PRESENTE SECONDO LE RISPOSTE — conservare il documento o la prova | Rischi?\n"
                           "\n"
                           "Art. 15 | MANCANTE — preparare e approvare | Sicurezza?  \n"
                           "   \n"
                           "Non risultano elementi mancanti dalle risposte. Conservare e verificare i documenti."));
    EXPECT_EQ(evidence_checklist(a),
              "VELMORA EU — CHECKLIST DELLE PROVE\n\n"
              "ID controllo: VEU-1\n"
              "Uso previsto: Assistente clienti\n\n"
              "[ ] DA CONSERVARE — Art. 9 | PRESENTE SECONDO LE RISPOSTE — conservare il documento o la prova | Rischi?\n"
              "[ ] MANCANTE — Art. 15 | MANCANTE — preparare e approvare | Sicurezza?\n"
              "[ ] DA VERIFICARE — Non risultano elementi mancanti dalle risposte. Conservare e verificare i documenti.\n"
              "\n"
              "PROVE SPECIFICHE — ARTICOLO 50\n"
              "[ ] DA CONSERVARE — Prova dell'etichetta visibile o udibile del deepfake al primo contatto con il contenuto.\n\n"
              "Inserisci i documenti effettivi nella cartella 'Documenti da inserire'.\n"
              "Fonte articolo 50: " + guidelines + "\n");
}

TEST(EvidenceChecklist, ReportWithoutSectionSeven)
{
    // Section 7 is read only when a blank line precedes "8.". Here it is not, so this report is
    // treated like one with no section 7: a single placeholder item, and no article 50 block since
    // nothing is answered.
    const std::string missing_end = "7. DOCUMENTI E PROVE DA CONSERVARE\nArt. 9 | MANCANTE\n8. COSA FARE\n";
    for (const std::string& report : {std::string("VELMORA EU\n\nQuintavo"), missing_end}) {
        const std::string checklist = evidence_checklist(assessment("VEU-2", "Importatore", answers_with({}), report));
        EXPECT_EQ(checklist, "VELMORA EU — CHECKLIST DELLE PROVE\n\nID controllo: VEU-2\nUso previsto: Assistente clienti\n\n"
                             "[ ] DA VERIFICARE — Nessuna prova elencata nel report.\n\n"
                             "Inserisci i documenti effettivi nella cartella 'Documenti da inserire'.\n"
                             "Fonte articolo 50: " + guidelines + "\n");
    }
}

// Article 50 items depend on role and answers. A provider gets the notice, reminder and agent
// items for chatbot, plus marking for generated content. The agent item is always DA VERIFICARE,
// while the others turn DA CONSERVARE once control_disclosure is yes. A deployer gets the emotion
// notice, the public-interest label, or the two editorial items when both review and
// responsibility are yes. Importer, distributor and a wrongly cased role get none.
TEST(EvidenceChecklist, ArticleFiftyItemsByRole)
{
    const std::string notice = "Prova dell'avviso chiaro al primo contatto con il sistema di intelligenza artificiale.";
    const std::string reminders = "Nei contesti a rischio, prova dei richiami periodici o legati al contesto.";
    const std::string agent =
        "[ ] DA VERIFICARE — Se opera un agente, prova che dichiari la propria natura artificiale e per conto di chi agisce.";
    const std::string marking = "Prova della marcatura leggibile dalle macchine dei contenuti generati o modificati.";
    const std::string emotion =
        "Prova dell'informazione alle persone esposte a riconoscimento delle emozioni o categorizzazione biometrica.";
    const std::string label = "Prova dell'etichetta del testo di interesse pubblico.";
    const std::vector<std::string> editorial = {
        "[ ] DA CONSERVARE — Prova della revisione umana sostanziale o del controllo editoriale effettivo sul testo di interesse pubblico.",
        "[ ] DA CONSERVARE — Prova della responsabilità editoriale finale della pubblicazione."};
    const std::vector<std::string_view> everything = {
        "chatbot", "generated_content", "emotion_biometric_notice", "deepfake", "public_interest_text",
        "public_interest_review", "editorial_responsibility"};
    struct Case {
        std::string role;
        Answers answers;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"Fornitore", answers_with({"chatbot"}),
         {"[ ] MANCANTE — " + notice, "[ ] MANCANTE — " + reminders, agent}},
        {"Fornitore", answers_with({"chatbot", "generated_content", "control_disclosure", "deepfake"}),
         {"[ ] DA CONSERVARE — " + notice, "[ ] DA CONSERVARE — " + reminders, agent, "[ ] DA CONSERVARE — " + marking}},
        {"Fornitore", answers_with({"emotion_biometric_notice", "deepfake", "public_interest_text"}), {}},
        {"Utilizzatore", answers_with({"emotion_biometric_notice", "public_interest_text"}),
         {"[ ] MANCANTE — " + emotion, "[ ] MANCANTE — " + label}},
        {"Utilizzatore", answers_with({"public_interest_text", "public_interest_review", "editorial_responsibility"}),
         editorial},
        {"Utilizzatore", answers_with({"public_interest_text", "public_interest_review"}), {"[ ] MANCANTE — " + label}},
        {"Utilizzatore", {{"chatbot", true}}, {}},  // unanswered counts as NO
        {"Importatore", answers_with({"chatbot", "deepfake", "public_interest_text"}), {}},
        {"Distributore", answers_with({"chatbot", "generated_content"}), {}},
        {"utilizzatore", answers_with({"deepfake"}), {}},  // roles compare exactly
    };
    for (const Case& c : cases) {
        const std::string checklist = evidence_checklist(assessment("VEU-3", c.role, c.answers, with_section_seven("Art. 9 | x")));
        EXPECT_EQ(article_50_items(checklist), c.items) << c.role;
        // With no items, the heading itself is omitted as well, not left as an empty block.
        if (c.items.empty()) {
            EXPECT_THAT(checklist, ::testing::Not(::testing::HasSubstr("ARTICOLO 50")));
        }
    }
}

// The handlers, with the system's file manager replaced by one that records how it was
// started (where the system's own is looked for).
class EvidenceFolderTest : public testing::UserProfileTest {
protected:
    // System programs are looked for in temp/bin, where the file manager is replaced by a script
    // that records each launch in the calls directory. The "VEU-old" check comes first, so a
    // handler picking any check but the last writes a different folder.
    EvidenceFolderTest()
    {
        testing::use_system_programs_in(env, temp / "bin");
        std::filesystem::create_directories(calls());
        testing::install_fake_program_as(file_manager(), "call " + testing::step_path(calls()) + "\n");
        session.state.assessments.push_back(
            assessment("VEU-old", "Fornitore", answers_with({}), with_section_seven("vecchio")));
        session.state.assessments.push_back(assessment("VEU-1785628800-0007", "Utilizzatore",
                                                       answers_with({"deepfake"}), with_section_seven("Art. 50 | MANCANTE")));
    }

    std::filesystem::path calls() const { return temp / "calls"; }
    std::filesystem::path file_manager() const
    {
        // The program the platform would launch for this folder, resolved inside temp/bin.
        return testing::system_program_in(temp / "bin", platform::file_manager_command(folder()).program);
    }
    // The folder as the file manager gets it, one argument.
    std::string opened() const { return utf8_text(folder()) + "\n"; }
    // The id here uses only kept characters, so the folder name equals the id.
    std::filesystem::path folder() const { return exports() / "Fascicoli" / "VEU-1785628800-0007"; }
};

TEST_F(EvidenceFolderTest, CreatesTheFolderOfTheLastCheckAndOpensIt)
{
    // Creation writes the report verbatim and its checklist, and makes an empty "Documenti da
    // inserire" subfolder. It records the path in both session and window, then opens the folder
    // once.
    create_evidence_folder(&window, session);
    EXPECT_EQ(window.status_text_,
              "Fascicolo creato e aperto. Inserisci le prove nella cartella Documenti da inserire.");
    EXPECT_EQ(read_file(folder() / "report.txt"), session.state.assessments.back().report);
    EXPECT_EQ(read_file(folder() / "checklist-prove.txt"), evidence_checklist(session.state.assessments.back()));
    EXPECT_TRUE(std::filesystem::is_directory(folder() / "Documenti da inserire"));
    EXPECT_EQ(session.evidence_folder_path, folder());
    EXPECT_EQ(window.evidence_folder_, display_path(folder()));
    EXPECT_THAT(wait_for_call_files(calls(), 1), ElementsAre(opened()));
}

TEST_F(EvidenceFolderTest, CreatingAgainKeepsTheUsersDocuments)
{
    // Creating again rewrites report.txt and the checklist from the current report, but leaves the
    // user's files untouched. Each creation launches the file manager, giving two calls.
    create_evidence_folder(&window, session);
    write_file(folder() / "Documenti da inserire" / "valutazione.pdf", "documento dell'utente");
    session.state.assessments.back().report = with_section_seven("Art. 50 | PRESENTE SECONDO LE RISPOSTE");

    create_evidence_folder(&window, session);
    EXPECT_EQ(read_file(folder() / "Documenti da inserire" / "valutazione.pdf"), "documento dell'utente");
    EXPECT_EQ(read_file(folder() / "report.txt"), session.state.assessments.back().report);
    EXPECT_THAT(read_file(folder() / "checklist-prove.txt"),
                ::testing::HasSubstr("[ ] DA CONSERVARE — Art. 50 | PRESENTE SECONDO LE RISPOSTE\n"));
    EXPECT_EQ(wait_for_call_files(calls(), 2).size(), 2u);
}

TEST_F(EvidenceFolderTest, NoSavedCheck)
{
    // With no saved check nothing is written, not even the profile directory, and no path is
    // recorded.
    session.state.assessments.clear();
    create_evidence_folder(&window, session);
    EXPECT_EQ(window.status_text_, "Prima completa e salva un controllo.");
    EXPECT_FALSE(std::filesystem::exists(temp / "profile"));
    EXPECT_FALSE(session.evidence_folder_path);
}

TEST_F(EvidenceFolderTest, CreatedButNotOpened)
{
    // Without the file manager, the folder is still created and recorded, and the status adds the
    // system's program-not-found text.
    std::filesystem::remove(file_manager());
    create_evidence_folder(&window, session);
    EXPECT_EQ(window.status_text_,
              "Fascicolo creato, ma non è stato possibile aprirlo: " + testing::program_not_found_text());
    EXPECT_EQ(session.evidence_folder_path, folder());
    EXPECT_EQ(window.evidence_folder_, display_path(folder()));
}

TEST_F(EvidenceFolderTest, FailureKeepsThePreviousFolder)
{
    session.evidence_folder_path = temp / "earlier";
    window.evidence_folder_ = display_path(temp / "earlier");
    // A plain file where Fascicoli should be makes directory creation fail on the deepest folder.
    // The error is ENOTDIR on POSIX and ERROR_ALREADY_EXISTS on Windows. The earlier path stays in
    // both session and window.
    write_file(exports() / "Fascicoli", "a file in the way");
    create_evidence_folder(&window, session);
    EXPECT_EQ(window.status_text_, "Errore durante la creazione del fascicolo: impossibile creare " +
                                       display_path(folder() / "Documenti da inserire") + ": " +
                                       testing::system_error_text(ENOTDIR, 183 /* ERROR_ALREADY_EXISTS */));
    EXPECT_EQ(session.evidence_folder_path, temp / "earlier");
    EXPECT_EQ(window.evidence_folder_, display_path(temp / "earlier"));

    // report.txt cannot be put in place: the folder exists, nothing is recorded.
    std::filesystem::remove(exports() / "Fascicoli");
    // A directory named report.txt blocks the step that puts the report in place, so that step
    // fails even though the folder itself exists.
    std::filesystem::create_directories(folder() / "report.txt");
    create_evidence_folder(&window, session);
    EXPECT_TRUE(window.status_text_.starts_with("Errore durante la creazione del fascicolo: impossibile finalizzare " +
                                                display_path(folder() / "report.txt") + ": "))
        << window.status_text_;
    EXPECT_EQ(session.evidence_folder_path, temp / "earlier");
}

TEST_F(EvidenceFolderTest, OpeningAgain)
{
    // Opening before any creation only asks for the folder to be created first.
    open_evidence_folder(&window, session);
    EXPECT_EQ(window.status_text_, "Prima crea il fascicolo delle prove.");

    create_evidence_folder(&window, session);
    open_evidence_folder(&window, session);
    EXPECT_EQ(window.status_text_, "Fascicolo aperto.");
    EXPECT_THAT(wait_for_call_files(calls(), 2), ElementsAre(opened(), opened()));

    remove_program(file_manager());
    open_evidence_folder(&window, session);
    EXPECT_EQ(window.status_text_, "Impossibile aprire il fascicolo: " + testing::program_not_found_text());

    // With both the folder and the program gone, the missing-folder message is the one reported.
    std::filesystem::remove_all(folder());
    open_evidence_folder(&window, session);
    EXPECT_EQ(window.status_text_,
              "Impossibile aprire il fascicolo: la cartella " + display_path(folder()) + " non esiste più.");
}

TEST_F(EvidenceFolderTest, NothingWithoutWindow)
{
    // With a null window both handlers return at once: nothing is written and no path is recorded.
    create_evidence_folder(nullptr, session);
    open_evidence_folder(nullptr, session);
    EXPECT_FALSE(std::filesystem::exists(temp / "profile"));
    EXPECT_FALSE(session.evidence_folder_path);
}

}  // namespace
}  // namespace velmora
