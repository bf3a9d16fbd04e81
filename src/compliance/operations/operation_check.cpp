/*
 * Runs the manual check of one operation from the form. It first validates the trimmed system name
 * and the action boxes, then evaluates the operation with the rule table and appends the record to
 * the session's events. It then saves the register and shows the verdict and report in the window.
 * A refusal only sets a status text and leaves the events untouched.
 */
#include "compliance/operations/operation_check.h"

#include <string>

#include "compliance/operations/operation_rules.h"
#include "compliance/register/register_file.h"
#include "compliance/text_trim.h"
#include "compliance/window/view_refresh.h"

namespace velmora {

std::string_view verdict_label(std::string_view verdict)
{
    if (verdict == "CONSENTITO") return "PUOI PROCEDERE";
    if (verdict == "BLOCCARE") return "NON PROCEDERE";
    return "CONTROLLA PRIMA";
}

void check_operation(Window* window, Session& session)
{
    // Stamps the record with the current time; the three-argument form takes `now` so that the
    // record and the view refresh share one fixed time.
    check_operation(window, session, now_unix_seconds());
}

void check_operation(Window* window, Session& session, std::uint64_t now)
{
    if (window == nullptr) return;
    // The name is trimmed before every test, so a name of only spaces counts as empty, and the
    // record stores the trimmed name.
    const std::string op_system = window->op_system();
    const std::string system(trim_white_space(op_system));
    if (system.empty()) {
        window->set_status_text(unsaved_news(session, "Inserisci il nome del sistema prima di ottenere il risultato."));
        return;
    }
    if (const auto refusal = system_name_refusal(system)) {
        window->set_status_text(unsaved_news(session, *refusal));
        return;
    }
    // At least one of the three action boxes must be ticked. The oversight, disclosure and
    // labelled boxes alone do not count, since each rule reads them only beside its action.
    if (!window->op_affects_person() && !window->op_ai_interaction() && !window->op_public_ai_content()) {
        window->set_status_text(unsaved_news(
            session, "Seleziona almeno una voce in Cosa fa l'operazione prima di ottenere il risultato."));
        return;
    }

    // An operation checked by hand states every protection: an unticked box is an explicit no.
    const EventInput input{system,
                           window->op_affects_person(),
                           window->op_human_oversight(),
                           window->op_ai_interaction(),
                           window->op_disclosure(),
                           window->op_public_ai_content(),
                           window->op_labelled()};
    OperationOutcome outcome = evaluate_operation(input);
    // The report and label are copied out before the outcome is moved into the record below, which
    // leaves the outcome's strings valid but unspecified.
    const std::string report = outcome.report;
    const std::string label(verdict_label(outcome.verdict));

    session.state.events.push_back(make_event_record(now, "inserimento manuale", input, std::move(outcome)));
    trim_events(session.state.events);

    // A failed save keeps the record in memory; the next successful save writes it.
    if (const MaybeError error = save_state(session)) {
        window->set_status_text("ERRORE: " + *error);
    } else {
        window->set_status_text(saved_news(session, label + " — operazione controllata e registrata."));
    }
    // The verdict and report are shown even when saving failed, since the record is still held in
    // memory.
    window->set_op_verdict(label);
    window->set_op_result(report);
    // Refreshed with the same `now` that stamps the record.
    refresh_view(*window, session, now);
}

}  // namespace velmora
