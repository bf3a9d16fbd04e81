/*
 * Drives the guided-check handlers against a FakeWindow and a shared Session. After each call it
 * checks the status line, intro message, shown question, correction flag and saved register. Each
 * fixture test gets its own temporary directory; its data subfolder is the Session's data_dir, so
 * a written state.json can be read back with read_state and compared with the in-memory AppState.
 * In the Session, current_question and current_answers track the walk, a refused finish sets
 * correction_mode, and state gains a project and an assessment only on a finish that passes the
 * completeness and consistency checks, even when writing the file then fails. Every finish gets an
 * explicit timestamp, so assessment identifiers are fixed numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "compliance/guided/guided_check.h"
#include "compliance/guided/question_catalogue.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "compliance/register/session.h"
#include "support/fake_window.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t august_2026 = 1785628800;  // 02/08/2026 00:00 UTC
// Status and message strings are compared verbatim with what the handlers write to the window.
const std::string saved_status = "Controllo e report completo salvati sul computer.";
const std::string refused_status =
    "Il controllo non è stato salvato: correggi le risposte incongruenti.";
const std::string complete_status = "Percorso completo. Ora premi Termina, calcola e salva il report.";
const std::string corrected_status =
    "Correzione registrata. Le altre risposte sono state conservate: puoi terminare e "
    "ricalcolare il report.";
const std::string reset_status = "Percorso azzerato. Rivedi l'introduzione prima di ripartire.";

// 40 answers: every key NO except the ones listed.
std::unordered_map<std::string, bool> answers_with_yes(std::vector<std::string> yes_keys)
{
    // Every catalogue key starts as NO, so the map always holds one entry per question.
    std::unordered_map<std::string, bool> answers;
    for (const auto& q : question_catalogue) answers[std::string(q.key)] = false;
    // at throws for a key outside the catalogue, so a misspelt key fails the test instead of
    // adding an extra answer.
    for (const auto& key : yes_keys) answers.at(key) = true;
    return answers;
}

// An applicable, minimal-risk check with one of its two required controls present.
std::unordered_map<std::string, bool> consistent_answers()
{
    // control_inventory stays NO, so a finish on these answers reports operationalYes false and 50
    // percent evidence coverage (one of two controls).
    return answers_with_yes({"eu_market", "is_ai", "control_literacy"});
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GuidedCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The directory name includes suite and test name, so tests do not share files; remove_all
        // first clears anything left from an earlier run.
        root = fs::temp_directory_path() /
               (std::string("velmora-flow-") + info->test_suite_name() + "-" + info->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // data_dir is not created here: compute_and_save must create it, which the failed-save
        // test relies on.
        session.data_dir = root / "data";
    }
    void TearDown() override { fs::remove_all(root); }

    // The intro form filled in and the questions started.
    void start(const std::string& use = "Chatbot per i clienti", const std::string& role = "Fornitore")
    {
        // start_guided_check reads the use and role from the window, so both are set before the
        // call.
        window.set_intended_use(use);
        window.set_selected_role(role);
        start_guided_check(&window);
        // ASSERT stops the test here if the intro form was refused, since every later step assumes
        // the questions are shown.
        ASSERT_TRUE(window.check_started());
    }

    // Answers every question from the one shown to the last, as the keys say.
    void answer_rest(const std::unordered_map<std::string, bool>& answers)
    {
        while (true) {
            // The index is read before answering because answer_question moves it. On the last
            // question it stays at 39, so the loop has to break on the index it read and cannot
            // wait for a change.
            const auto index = session.current_question;
            answer_question(&window, session, answers.at(std::string(question_catalogue[index].key)));
            if (index == question_count - 1) break;
        }
    }

    fs::path root;
    testing::FakeWindow window;
    Session session;
};

// ---------------------------------------------------------------------------------
// The flow, step by step.

struct Step {
    const char* action;
    // A callable, so each step can run a single answer, a back step, a whole block of answers, a
    // finish or a reset.
    std::function<void()> run;
    std::size_t question;  // current_question afterwards
    std::string status;
    // Expected correction_mode after the step.
    bool correction;
    // Expected size of current_answers after the step; it counts distinct keys, so re-answering a
    // question does not raise it.
    std::size_t answers;
    std::string intro;  // intro_message afterwards
};

TEST_F(GuidedCheck, ScriptedWalkThroughAnswersBackFinishCorrectionAndReset)
{
    // is_ai NO with chatbot YES: all 40 answered, refused at question 2.
    const auto contradictory = answers_with_yes({"eu_market", "chatbot"});
    // Returns a callable and does not answer at once, so the result can be stored in Step::run and
    // run later in order.
    auto answer = [this](bool yes) { return [this, yes] { answer_question(&window, session, yes); }; };
    auto back = [this] { previous_question(&window, session); };
    auto answer_2_to_39 = [&] {
        // Stops when question 40 is shown, leaving it unanswered, so the next step can check the
        // move from 39 to 40 answers.
        while (session.current_question < question_count - 1) {
            const auto key = std::string(question_catalogue[session.current_question].key);
            answer_question(&window, session, contradictory.at(key));
        }
    };
    auto finish = [this] { compute_and_save(&window, session, august_2026); };
    auto reset = [this] { reset_guided_check(&window, session); };

    const std::string first = "Risposta 1 di 40 registrata.";
    const std::string contradiction =
        "RISPOSTE INCONGRUENTI: alla domanda 2 hai risposto NO, ma almeno una risposta successiva descrive "
        "un sistema di intelligenza artificiale. Correggi la risposta indicata e completa nuovamente il percorso.";
    // Question 1 is the eu_market answer and question 2 is is_ai, so answering YES then following
    // the contradictory map keeps is_ai NO with chatbot YES. Going back on question 1 stays at
    // index 0. Answering question 40 keeps current_question at 39 and shows complete_status. A
    // refused finish jumps to index 1 with correction_mode set. Reset clears answers and
    // correction alike.
    const std::vector<Step> steps = {
        {"answer SÌ on question 1", answer(true), 1, first, false, 1, ""},
        {"back to question 1", back, 0, first, false, 1, ""},
        {"back on question 1 stays", back, 0, first, false, 1, ""},
        {"answer question 1 again replaces", answer(true), 1, first, false, 1, ""},
        {"answer questions 2 to 39", answer_2_to_39, 39, "Risposta 39 di 40 registrata.", false, 39, ""},
        {"answer question 40", answer(false), 39, complete_status, false, 40, ""},
        {"answer question 40 again", answer(false), 39, complete_status, false, 40, ""},
        {"finish refused", finish, 1, refused_status, true, 40, contradiction},
        {"back during correction", back, 0, refused_status, true, 40, contradiction},
        // The message goes once the correction is registered, even though question 1 did
        // not remove the contradiction: the next finish says so again.
        {"correction answer jumps to 40", answer(true), 39, corrected_status, false, 40, ""},
        {"answer question 40 after correction", answer(false), 39, complete_status, false, 40, ""},
        {"finish refused again", finish, 1, refused_status, true, 40, contradiction},
        {"reset during correction", reset, 0, reset_status, false, 0, ""},
    };

    start();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        step.run();
        // Every step also checks the window, so the question shown always equals current_question
        // + 1 and the total stays 40.
        EXPECT_EQ(session.current_question, step.question);
        EXPECT_EQ(window.status_text(), step.status);
        EXPECT_EQ(session.correction_mode, step.correction);
        EXPECT_EQ(session.current_answers.size(), step.answers);
        EXPECT_EQ(window.intro_message(), step.intro);
        EXPECT_EQ(window.question_number(), int(step.question + 1));
        EXPECT_EQ(window.question_total(), 40);
    }
    // Two refused finishes added nothing and wrote no file.
    EXPECT_TRUE(session.state.assessments.empty());
    EXPECT_FALSE(fs::exists(session.data_dir / "state.json"));
}

TEST_F(GuidedCheck, AnsweringShowsTheNextQuestionUnansweredAndGoingBackShowsTheAnswer)
{
    start();
    // The first four answers are YES, so question 5 is shown with no answer yet.
    for (int i = 0; i < 4; ++i) answer_question(&window, session, true);
    EXPECT_EQ(window.status_text(), "Risposta 4 di 40 registrata.");
    EXPECT_EQ(window.question_number(), 5);
    EXPECT_FALSE(window.question_answered());

    // Going back shows the stored YES on question 4 and does not change the status line.
    previous_question(&window, session);
    EXPECT_EQ(window.question_number(), 4);
    EXPECT_TRUE(window.question_answered());
    EXPECT_TRUE(window.answer_is_yes());
    EXPECT_EQ(window.status_text(), "Risposta 4 di 40 registrata.");

    // Answering again replaces the stored answer and moves on, so the count stays 4. Question 4's
    // key is harmful_manipulation.
    answer_question(&window, session, false);
    EXPECT_EQ(window.question_number(), 5);
    EXPECT_EQ(session.current_answers.size(), 4u);
    EXPECT_FALSE(session.current_answers.at("harmful_manipulation"));
}

// ---------------------------------------------------------------------------------
// Starting the questions.

struct StartCase {
    const char* name;
    std::string use;
    std::string role;
    std::string intro;
    std::string status;
    bool started;
};

// Uses a fresh window per case, not the fixture, and no Session, because starting only reads and
// writes the window.
class StartGuidedCheck : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartGuidedCheck, NeedsTheIntendedUseFirstThenTheRole)
{
    const auto& c = GetParam();
    testing::FakeWindow window;
    window.set_intended_use(c.use);
    window.set_selected_role(c.role);
    // A previous intro message is set so each case shows that start either clears it (on success)
    // or replaces it (on refusal).
    window.set_intro_message("messaggio precedente");
    start_guided_check(&window);
    EXPECT_EQ(window.intro_message(), c.intro);
    EXPECT_EQ(window.status_text(), c.status);
    EXPECT_EQ(window.check_started(), c.started);
    EXPECT_EQ(window.intended_use(), c.use);  // the form is not rewritten
}

const std::string use_intro = "Scegli dal menu che cosa fa principalmente il sistema.";
const std::string use_status = "Prima scegli l'uso previsto del sistema.";
const std::string role_intro = "Compila il campo obbligatorio: ruolo.";
const std::string role_status = "Prima scegli il ruolo previsto dall'articolo 3.";
const std::string started_status = "Percorso avviato: rispondi in base alla realtà del progetto.";

// The use is checked before the role, so with both missing only the use message appears. A use
// made only of spaces, no-break spaces or ideographic spaces counts as empty. The placeholder role
// is matched exactly, so "da definire" in lower case passes. " Chatbot " with spaces is accepted
// as typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartGuidedCheck,
    ::testing::Values(
        StartCase{"no_use_no_role", "", "Da definire", use_intro, use_status, false},
        StartCase{"spaces_only", "   ", "Fornitore", use_intro, use_status, false},
        StartCase{"no_break_space", "\u00A0", "Fornitore", use_intro, use_status, false},
        StartCase{"ideographic_space", "\u3000 \u00A0", "Fornitore", use_intro, use_status, false},
        StartCase{"role_to_define", "Chatbot", "Da definire", role_intro, role_status, false},
        StartCase{"role_exact_match_only", " Chatbot ", "da definire", "", started_status, true},
        StartCase{"use_and_role", "Chatbot", "Utilizzatore", "", started_status, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuidedCheck, StartKeepsTheQuestionReachedAndHandlersIgnoreAGoneWindow)
{
    // Starting does not rewind an earlier walk: the question reached and the answers stay.
    session.current_question = 7;
    session.current_answers = {{"eu_market", true}};
    start();
    EXPECT_EQ(session.current_question, 7u);

    // Each handler given a null window returns without touching the Session, as the checks below
    // show.
    start_guided_check(nullptr);
    answer_question(nullptr, session, true);
    previous_question(nullptr, session);
    correct_answers(nullptr);
    compute_and_save(nullptr, session, august_2026);
    EXPECT_EQ(session.current_question, 7u);
    EXPECT_EQ(session.current_answers.size(), 1u);

    // Only the reset still clears the Session.
    session.current_report = "report";
    session.evidence_folder_path = root / "fascicolo";
    session.correction_mode = true;
    // A null window does not stop the reset: it still clears answers, question, correction flag,
    // report and evidence folder in the Session.
    reset_guided_check(nullptr, session);
    EXPECT_TRUE(session.current_answers.empty());
    EXPECT_EQ(session.current_question, 0u);
    EXPECT_FALSE(session.correction_mode);
    EXPECT_TRUE(session.current_report.empty());
    EXPECT_FALSE(session.evidence_folder_path.has_value());
}

// ---------------------------------------------------------------------------------
// Finishing.

TEST_F(GuidedCheck, FinishRefusesAMissingIntendedUseOrMissingAnswersWithoutChangingAnything)
{
    struct Case {
        const char* name;
        std::string use;
        std::size_t answers;
        std::string status;
    };
    // The use is checked before the answers, so an empty use is reported even with all 40 answers.
    // A tab also counts as blank. The count message uses the number of answers present.
    const std::vector<Case> cases = {
        {"empty use", "", 40, "Completa i campi obbligatori."},
        {"white-space use", " \u00A0\u3000\t", 40, "Completa i campi obbligatori."},
        {"39 answers", "Chatbot", 39, "Completa il percorso: 39 risposte su 40."},
        {"no answers", "Chatbot", 0, "Completa il percorso: 0 risposte su 40."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same fixture session runs every case; state is never reset, so the empty-register
        // checks also show that no earlier case saved anything.
        session.current_answers = consistent_answers();
        // Removes the last catalogue key, leaving 39 of 40 answers.
        if (c.answers == 39) session.current_answers.erase(std::string(question_catalogue[39].key));
        if (c.answers == 0) session.current_answers.clear();
        session.current_question = 12;
        window.set_intended_use(c.use);
        window.set_intro_message("spiegazione");
        window.set_report_text("report precedente");

        compute_and_save(&window, session, august_2026);
        EXPECT_EQ(window.status_text(), c.status);
        EXPECT_EQ(window.intro_message(), "spiegazione");
        EXPECT_EQ(window.report_text(), "report precedente");
        EXPECT_EQ(session.current_question, 12u);
        EXPECT_FALSE(session.correction_mode);
        EXPECT_TRUE(session.state.assessments.empty());
        EXPECT_FALSE(fs::exists(session.data_dir / "state.json"));
    }
}

TEST_F(GuidedCheck, ContradictionSendsTheUserToTheQuestionToCorrectAndSavesNothing)
{
    // is_ai is NO while chatbot says an AI system is present, which the consistency check refuses.
    session.current_answers = answers_with_yes({"eu_market", "chatbot"});  // is_ai NO
    // current_question starts at 39, so the jump to index 1 below comes from the refusal itself.
    session.current_question = 39;
    session.current_report = "report precedente";
    window.set_intended_use("Chatbot");
    window.set_report_text("report precedente");
    window.set_evidence_coverage(67);

    compute_and_save(&window, session, august_2026);
    EXPECT_EQ(window.intro_message(),
              "RISPOSTE INCONGRUENTI: alla domanda 2 hai risposto NO, ma almeno una risposta "
              "successiva descrive un sistema di intelligenza artificiale. Correggi la risposta "
              "indicata e completa nuovamente il percorso.");
    EXPECT_EQ(window.status_text(), refused_status);
    EXPECT_EQ(session.current_question, 1u);
    EXPECT_TRUE(session.correction_mode);
    // Question 2 is shown with the answer that has to change.
    EXPECT_EQ(window.question_number(), 2);
    EXPECT_EQ(window.question_text(), "Il prodotto usa un sistema di intelligenza artificiale?");
    EXPECT_TRUE(window.question_answered());
    EXPECT_FALSE(window.answer_is_yes());
    // The refusal leaves the previous report, coverage and register as they were, in the window
    // and in the Session.
    EXPECT_EQ(window.report_text(), "report precedente");
    EXPECT_EQ(window.evidence_coverage(), 67);
    EXPECT_EQ(session.current_report, "report precedente");
    EXPECT_TRUE(session.state.assessments.empty());
    EXPECT_TRUE(session.state.projects.empty());
    EXPECT_FALSE(fs::exists(session.data_dir / "state.json"));
}

TEST_F(GuidedCheck, FirstFinishSavesTheCheckAndTheRegisterReadsBackTheSame)
{
    session.current_answers = answers_with_yes({"eu_market", "chatbot"});
    window.set_intended_use("\u00A0 Chatbot per i clienti \u3000");
    window.set_selected_role("Fornitore");
    // The refused finish sets the intro message, so the next finish can be checked for clearing
    // it.
    compute_and_save(&window, session, august_2026);  // refused first
    ASSERT_FALSE(window.intro_message().empty());

    session.current_answers = consistent_answers();
    compute_and_save(&window, session, august_2026);

    EXPECT_EQ(window.status_text(), saved_status);
    EXPECT_EQ(window.intro_message(), "");
    ASSERT_EQ(session.state.projects.size(), 1u);
    // Leading and trailing no-break and ideographic spaces are trimmed from the use before it
    // becomes the project name; createdAt is the timestamp passed in.
    EXPECT_EQ(session.state.projects[0], (Project{"Chatbot per i clienti", august_2026}));
    ASSERT_EQ(session.state.assessments.size(), 1u);
    const Assessment& a = session.state.assessments[0];
    // The identifier is VEU-, the finish timestamp, a dash and the assessment's position in the
    // register padded to four digits, here 0001 for the first.
    EXPECT_EQ(a.assessmentId, "VEU-1785628800-0001");
    EXPECT_EQ(a.projectName, "Chatbot per i clienti");
    EXPECT_EQ(a.role, "Fornitore");
    EXPECT_EQ(a.createdAt, august_2026);
    EXPECT_EQ(a.appVersion, "1.00.02");
    EXPECT_EQ(a.regulationVersion,
              "Regolamento (UE) 2024/1689, modificato dal Regolamento (UE) 2026/1744 · fonti "
              "verificate 26/07/2026");
    EXPECT_EQ(a.classification, "RISCHIO MINIMO O LIMITATO");
    EXPECT_FALSE(a.operationalYes);  // control_inventory missing
    // One of the two controls present gives 50, which is the value the window shows too.
    EXPECT_EQ(a.evidenceCoverage, 50);
    EXPECT_EQ(a.answers, Answers(session.current_answers.begin(), session.current_answers.end()));
    for (const auto* empty : {&a.subjectName, &a.compiler, &a.responsible, &a.participants, &a.approver}) {
        EXPECT_EQ(*empty, "");
    }
    EXPECT_NE(a.report.find("ID controllo: VEU-1785628800-0001"), std::string::npos);
    EXPECT_EQ(window.report_text(), a.report);
    EXPECT_EQ(session.current_report, a.report);
    EXPECT_EQ(window.evidence_coverage(), 50);
    // The flow state stays where it was.
    EXPECT_EQ(session.current_answers.size(), 40u);

    const auto stored = read_state(read_file(session.data_dir / "state.json"));
    ASSERT_TRUE(stored.has_value()) << stored.error();
    // The file holds the whole AppState, not just the new assessment.
    EXPECT_EQ(stored.value(), session.state);
}

TEST_F(GuidedCheck, AFinishWithAKnownIntendedUseAddsOnlyTheAssessment)
{
    struct Case {
        const char* name;
        std::string second_use;
        std::size_t projects;
    };
    // Project names match ignoring ASCII case only: "È" against "è" counts as a different project,
    // and so does a longer text. projectName keeps the second use as typed even when it matches an
    // existing project.
    const std::vector<Case> cases = {
        {"same text", "Selezione È personale", 1},
        {"other ASCII case", "SELEZIONE È Personale", 1},
        {"other case of a non-ASCII letter", "Selezione è personale", 2},
        {"longer text", "Selezione È personale 2", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The register is reset for each case because the fixture session is shared across the
        // loop.
        session.state = default_state();
        session.current_answers = consistent_answers();
        window.set_selected_role("Utilizzatore");
        window.set_intended_use("Selezione È personale");
        compute_and_save(&window, session, august_2026);
        window.set_intended_use(c.second_use);
        compute_and_save(&window, session, august_2026 + 60);

        EXPECT_EQ(window.status_text(), saved_status);
        EXPECT_EQ(session.state.projects.size(), c.projects);
        EXPECT_EQ(session.state.projects[0].name, "Selezione È personale");
        ASSERT_EQ(session.state.assessments.size(), 2u);
        // The second finish is 60 seconds later (1785628860) and is second in the register, hence
        // 0002.
        EXPECT_EQ(session.state.assessments[1].assessmentId, "VEU-1785628860-0002");
        EXPECT_EQ(session.state.assessments[1].projectName, c.second_use);
    }
}

TEST_F(GuidedCheck, IdentifierNumberGrowsPastFourDigits)
{
    // 9999 default assessments already exist, so the next number is 10000: it grows to five digits
    // and is not cut to four.
    session.state.assessments.resize(9999);
    session.current_answers = consistent_answers();
    window.set_intended_use("Chatbot");
    compute_and_save(&window, session, 7);
    EXPECT_EQ(session.state.assessments.back().assessmentId, "VEU-7-10000");
}

TEST_F(GuidedCheck, AFailedSaveStillShowsTheReportAndKeepsTheRecordsInMemory)
{
    // A file where the data folder should be: the folders cannot be created.
    std::ofstream(root / "blocked") << "x";
    session.data_dir = root / "blocked" / "velmora-eu";
    session.current_answers = consistent_answers();
    window.set_intended_use("Chatbot");
    compute_and_save(&window, session, august_2026);

    // rfind with position 0 checks that the status starts with the error prefix; the path that
    // follows is not compared.
    EXPECT_EQ(window.status_text().rfind("ERRORE: impossibile creare ", 0), 0u) << window.status_text();
    // The failed write keeps the new project and assessment in memory and still shows the report.
    EXPECT_EQ(session.state.projects.size(), 1u);
    ASSERT_EQ(session.state.assessments.size(), 1u);
    EXPECT_FALSE(window.report_text().empty());
    EXPECT_EQ(window.report_text(), session.state.assessments[0].report);
    EXPECT_EQ(session.current_report, window.report_text());
    EXPECT_EQ(window.evidence_coverage(), 50);

    // Once the cause is gone, the next finish writes both checks.
    session.data_dir = root / "data";
    // The next successful write saves the whole register, so the assessment kept in memory is
    // written too.
    compute_and_save(&window, session, august_2026 + 1);
    EXPECT_EQ(window.status_text(), saved_status);
    const auto stored = read_state(read_file(session.data_dir / "state.json"));
    ASSERT_TRUE(stored.has_value()) << stored.error();
    EXPECT_EQ(stored.value().assessments.size(), 2u);
}

// ---------------------------------------------------------------------------------
// After a saved check.

TEST_F(GuidedCheck, CorrectAnswersHidesTheReportAndKeepsEverythingElse)
{
    start();
    answer_rest(consistent_answers());
    compute_and_save(&window, session, august_2026);
    const std::string report = window.report_text();
    ASSERT_FALSE(report.empty());

    // Correcting only clears the report shown. The Session keeps the report, all 40 answers and
    // question 40, and the questions stay started.
    correct_answers(&window);
    EXPECT_EQ(window.report_text(), "");
    EXPECT_EQ(window.status_text(),
              "Risposte conservate: modificale e premi di nuovo Calcola risultato e salva.");
    EXPECT_EQ(session.current_report, report);
    EXPECT_EQ(session.current_answers.size(), 40u);
    EXPECT_EQ(session.current_question, 39u);
    EXPECT_TRUE(window.check_started());

    // A new finish saves a new check with the next number.
    compute_and_save(&window, session, august_2026 + 5);
    // A new finish 5 seconds later appends a second assessment and does not replace the first.
    EXPECT_EQ(session.state.assessments.back().assessmentId, "VEU-1785628805-0002");
}

TEST_F(GuidedCheck, ResetAfterASavedCheckClearsTheCheckButNotTheRegister)
{
    start();
    answer_rest(consistent_answers());
    compute_and_save(&window, session, august_2026);
    // An evidence folder is set by hand so the test can show the reset clears it from the Session
    // and from the window.
    session.evidence_folder_path = root / "Fascicoli" / "VEU-1785628800-0001";
    window.set_evidence_folder(session.evidence_folder_path->string());
    window.set_intro_message("spiegazione");
    const AppState saved = session.state;

    // The reset clears the check in the Session and the whole intro form in the window, with the
    // role back to the placeholder and question 1 shown unanswered.
    reset_guided_check(&window, session);
    EXPECT_TRUE(session.current_answers.empty());
    EXPECT_EQ(session.current_question, 0u);
    EXPECT_TRUE(session.current_report.empty());
    EXPECT_FALSE(session.evidence_folder_path.has_value());
    EXPECT_EQ(window.report_text(), "");
    EXPECT_EQ(window.evidence_folder(), "");
    EXPECT_EQ(window.intended_use(), "");
    EXPECT_EQ(window.evidence_coverage(), 0);
    EXPECT_FALSE(window.check_started());
    EXPECT_EQ(window.selected_role(), "Da definire");
    EXPECT_EQ(window.status_text(), reset_status);
    EXPECT_EQ(window.intro_message(), "");
    EXPECT_EQ(window.question_number(), 1);
    EXPECT_FALSE(window.question_answered());
    // The saved projects and assessments are untouched by the reset.
    EXPECT_EQ(session.state, saved);
}

}  // namespace
}  // namespace velmora
