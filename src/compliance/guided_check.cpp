/*
 * Handles the buttons of the guided check, updating the Session's answers, question position and
 * correction mode and mirroring them into the window. Each handler returns at once when the window
 * is gone, except reset_guided_check, which clears the Session first. After any change to the
 * question position, show_current_question redraws the question and its recorded answer.
 */
#include "compliance/guided_check.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "compliance/assessment_engine.h"
#include "compliance/question_catalogue.h"
#include "compliance/records.h"
#include "compliance/report_text.h"
#include "compliance/text_trim.h"
#include "compliance/view_refresh.h"

namespace velmora {

namespace {

// Used both to clamp a stored position and as the stopping point of the forward move.
constexpr std::size_t last_question = question_count - 1;
// start_guided_check refuses this role and reset_guided_check writes it back, so both rely on the
// same text.
constexpr std::string_view role_not_chosen = "Da definire";

}  // namespace

void start_guided_check(Window* window)
{
    if (!window) return;
    // Intended use is checked before the role, so with both missing only the intended-use message
    // is shown.
    if (trim_white_space(window->intended_use()).empty()) {
        window->set_intro_message("Scegli dal menu che cosa fa principalmente il sistema.");
        window->set_status_text("Prima scegli l'uso previsto del sistema.");
        return;
    }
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
    // Clamped so a stored position past the end still records against the last question.
    const std::size_t index = std::min(session.current_question, last_question);
    session.current_answers[std::string(question_catalogue[index].key)] = yes;

    // In correction mode, once the map holds an answer for all 40 keys (this one included), the
    // correction ends and the position jumps to the last question so the check can be finished;
    // with fewer answers it advances as usual.
    if (session.correction_mode && session.current_answers.size() >= question_count) {
        session.correction_mode = false;
        session.current_question = last_question;
        window->set_status_text(
            "Correzione registrata. Le altre risposte sono state conservate: puoi terminare e "
            "ricalcolare il report.");
    } else if (session.current_question < last_question) {
        session.current_question += 1;
        // index + 1 is the number of the question just answered, e.g. "Risposta 3 di 40" after
        // question 3.
        window->set_status_text("Risposta " + std::to_string(index + 1) + " di " +
                                std::to_string(question_count) + " registrata.");
    } else {
        window->set_status_text("Percorso completo. Ora premi Termina, calcola e salva il report.");
    }
    show_current_question(*window, session);
}

void previous_question(Window* window, Session& session)
{
    if (!window) return;
    if (session.current_question > 0) session.current_question -= 1;
    show_current_question(*window, session);
}

void correct_answers(Window* window)
{
    if (!window) return;
    // Only the window's report is cleared; the Session keeps the answers and the current report.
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
    window->set_intended_use("");
    window->set_evidence_coverage(0);
    window->set_check_started(false);
    window->set_selected_role(std::string(role_not_chosen));
    window->set_status_text("Percorso azzerato. Rivedi l'introduzione prima di ripartire.");
    show_current_question(*window, session);
}

}  // namespace velmora
