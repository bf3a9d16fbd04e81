/*
 * Drives the guided check from the window. start_guided_check lets the questions begin only once
 * an intended use and a role are chosen, while answer_question and previous_question move
 * session.current_question through the catalogue. compute_and_save turns a complete, consistent
 * answer set into a stored Assessment and report, then saves the state. A contradiction found at
 * save time moves the cursor to the question to correct and sets correction mode, which the next
 * answer ends once every question has an answer. reset_guided_check clears all of this shared
 * Session state.
 */
#include "compliance/guided/guided_check.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "compliance/guided/assessment_engine.h"
#include "compliance/guided/question_catalogue.h"
#include "compliance/register/records.h"
#include "compliance/register/register_file.h"
#include "compliance/guided/report_text.h"
#include "compliance/text_trim.h"
#include "compliance/window/view_refresh.h"

namespace velmora {

namespace {

// The cursor is clamped to this index wherever it selects a question.
constexpr std::size_t last_question = question_count - 1;
constexpr std::string_view role_not_chosen = "Da definire";

// "VEU-{T}-{n}" with n written with at least four digits.
std::string assessment_id(std::uint64_t time, std::size_t number)
{
    std::string n = std::to_string(number);
    if (n.size() < 4) n.insert(0, 4 - n.size(), '0');
    return "VEU-" + std::to_string(time) + "-" + n;
}

}  // namespace

void start_guided_check(Window* window)
{
    if (!window) return;
    // The intended use is checked first, so when both fields are missing only its message appears.
    if (trim_white_space(window->intended_use()).empty()) {
        window->set_intro_message("Scegli dal menu che cosa fa principalmente il sistema.");
        window->set_status_text("Prima scegli l'uso previsto del sistema.");
        return;
    }
    // Compared exactly with the placeholder text shown before a role is chosen.
    if (window->selected_role() == role_not_chosen) {
        window->set_intro_message("Compila il campo obbligatorio: ruolo.");
        window->set_status_text("Prima scegli il ruolo previsto dall'articolo 3.");
        return;
    }
    window->set_intro_message("");
    window->set_check_started(true);
    window->set_status_text("Percorso avviato: rispondi in base alla realtà del progetto.");
}

void answer_question(Window* window, Session& session, bool yes)
{
    if (!window) return;
    // Clamped so a cursor past the end records the last question instead of indexing beyond the
    // catalogue.
    const std::size_t index = std::min(session.current_question, last_question);
    // An existing answer is overwritten, so answering a question again does not raise the answer
    // count.
    session.current_answers[std::string(question_catalogue[index].key)] = yes;

    // Correction mode ends only when every question has an answer. The cursor then jumps to the
    // last question so the user can finish without walking the remaining questions again.
    if (session.correction_mode && session.current_answers.size() >= question_count) {
        session.correction_mode = false;
        session.current_question = last_question;
        // The contradiction it explained has been answered.
        window->set_intro_message("");
        window->set_status_text(unsaved_news(
            session, "Correzione registrata. Le altre risposte sono state conservate: puoi terminare e "
                     "ricalcolare il report."));
    } else if (session.current_question < last_question) {
        // The status counts from 1: answering index 0 reports "Risposta 1 di " followed by
        // question_count.
        session.current_question += 1;
        window->set_status_text(unsaved_news(session, "Risposta " + std::to_string(index + 1) + " di " +
                                                          std::to_string(question_count) + " registrata."));
    } else {
        window->set_status_text(
            unsaved_news(session, "Percorso completo. Ora premi Termina, calcola e salva il report."));
    }
    show_current_question(*window, session);
}

void previous_question(Window* window, Session& session)
{
    if (!window) return;
    // Stays at 0 on the first question.
    if (session.current_question > 0) session.current_question -= 1;
    show_current_question(*window, session);
}

void correct_answers(Window* window)
{
    if (!window) return;
    // Only the report panel and status change; the answers and cursor stay so they can be edited.
    window->set_report_text("");
    window->set_status_text(
        "Risposte conservate: modificale e premi di nuovo Calcola risultato e salva.");
}

void reset_guided_check(Window* window, Session& session)
{
    // The check in progress is forgotten even when the window has gone.
    session.current_answers.clear();
    session.current_question = 0;
    session.correction_mode = false;
    session.current_report.clear();
    session.evidence_folder_path.reset();
    if (!window) return;

    window->set_report_text("");
    window->set_evidence_folder("");
    // The fresh intro form carries no message of the check that was forgotten.
    window->set_intro_message("");
    window->set_intended_use("");
    window->set_evidence_coverage(0);
    window->set_check_started(false);
    window->set_selected_role(std::string(role_not_chosen));
    window->set_status_text(unsaved_news(session, "Percorso azzerato. Rivedi l'introduzione prima di ripartire."));
    show_current_question(*window, session);
}

void compute_and_save(Window* window, Session& session)
{
    if (!window) return;
    // Reads the current time and delegates, so the overload below can also be called with an
    // explicit time.
    compute_and_save(window, session, now_unix_seconds());
}

void compute_and_save(Window* window, Session& session, std::uint64_t now)
{
    if (!window) return;
    // The trimmed intended use serves as both the project name and the report's subject.
    const std::string intended_use(trim_white_space(window->intended_use()));
    if (intended_use.empty()) {
        window->set_status_text(unsaved_news(session, "Completa i campi obbligatori."));
        return;
    }
    const std::string role = window->selected_role();

    // With 12 answers recorded the message reads "Completa il percorso: 12 risposte su " followed
    // by question_count.
    if (session.current_answers.size() < question_count) {
        window->set_status_text(unsaved_news(session, "Completa il percorso: " +
                                                          std::to_string(session.current_answers.size()) +
                                                          " risposte su " + std::to_string(question_count) + "."));
        return;
    }

    // On a contradiction nothing is stored or saved; correction mode makes the next complete
    // answer set return the cursor to the last question.
    if (auto failure = check_answer_consistency(session.current_answers)) {
        session.current_question = std::min(failure->question_index, last_question);
        session.correction_mode = true;
        window->set_intro_message("RISPOSTE INCONGRUENTI: " + failure->message +
                                  " Correggi la risposta indicata e completa nuovamente il percorso.");
        window->set_status_text(
            unsaved_news(session, "Il controllo non è stato salvato: correggi le risposte incongruenti."));
        show_current_question(*window, session);
        return;
    }
    window->set_intro_message("");

    const AssessmentOutcome outcome = evaluate_answers(session.current_answers, role);
    AppState& state = session.state;
    // The number is one past the count of stored assessments, taken before the push below, so the
    // first assessment gets 0001.
    const std::string id = assessment_id(now, state.assessments.size() + 1);
    // Copied into the ordered Answers type used by the report and the stored Assessment.
    Answers answers(session.current_answers.begin(), session.current_answers.end());
    std::string report = build_report_text({id, intended_use, role, now}, answers, outcome);

    // A project is added only when none matches by same_project_name, so repeated checks of the
    // same use share one project.
    const bool known = std::any_of(state.projects.begin(), state.projects.end(),
                                   [&](const Project& p) { return same_project_name(p.name, intended_use); });
    if (!known) state.projects.push_back(Project{intended_use, now});

    Assessment assessment;
    assessment.assessmentId = id;
    assessment.projectName = intended_use;
    assessment.role = role;
    assessment.createdAt = now;
    assessment.appVersion = std::string(application_version);
    assessment.regulationVersion = std::string(regulation_text) + " \u00B7 fonti verificate " +
                                   std::string(sources_checked_on);
    assessment.classification = outcome.classification;
    assessment.operationalYes = outcome.operational_yes;
    assessment.evidenceCoverage = outcome.coverage_percent;
    assessment.answers = std::move(answers);
    assessment.report = report;
    // Appended before saving, so the assessment stays in memory even when the save fails.
    state.assessments.push_back(std::move(assessment));

    session.current_report = report;
    if (auto error = save_state(session, state)) {
        // Until a save succeeds the report panel says that this check is not saved.
        session.unsaved->finished_check = true;
        window->set_status_text("ERRORE: " + *error);
    } else {
        window->set_status_text(saved_news(session, "Controllo e report completo salvati sul computer."));
    }
    // The report and coverage are shown whether or not the save succeeded.
    window->set_report_text(report);
    window->set_evidence_coverage(outcome.coverage_percent);
    refresh_view(*window, session, now);
}

}  // namespace velmora
