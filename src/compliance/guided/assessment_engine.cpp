/*
 * Turns a complete set of guided-check answers into an AssessmentOutcome and its action lines.
 * check_answer_consistency walks a fixed table of contradiction rules and reports the first one
 * that fails, together with the catalogue index of the question to correct. derive_answer_profile
 * folds the answers into five flags, and classify_answers picks one code from them in a fixed
 * priority. evaluate_answers adds the article-50 duty, the public-interest exemption, the controls
 * the profile requires, those not answered YES and the rounded coverage. assessment_actions then
 * reads the answers and that outcome to build the ordered action lines.
 */
#include "compliance/guided/assessment_engine.h"

#include <algorithm>

#include "compliance/guided/deadlines.h"

namespace velmora {

namespace {

// Compared exactly with Question::section; each question in this section that is answered YES
// becomes an immediate action.
constexpr std::string_view prohibited_section = "C. Pratiche vietate";

// If question_index finds nothing, the result falls back to position 0, the first catalogue
// question.
std::size_t index_of(std::string_view key)
{
    // Only ever called with catalogue keys.
    return question_index(key).value_or(0);
}

// One contradiction: a predicate that returns true when the contradiction is present, the message
// shown to the user, and the key of the question the user is sent back to.
struct ConsistencyRule {
    bool (*fails)(AnswersView);
    std::string_view message;
    std::string_view key_to_correct;
};

// An unanswered generated_content counts as NO, so a YES on key trips the rule even when
// generated_content was never answered.
bool yes_without_generated_content(AnswersView a, std::string_view key)
{
    return a.yes(key) && !a.yes("generated_content");
}

// Checked in this order and only the first failure is reported, so when several contradictions
// hold the is_ai rule wins over the generated-content rules.
const std::array<ConsistencyRule, 7> consistency_rules{{
    {[](AnswersView a) {
         // With is_ai answered YES this rule can never fail.
         if (a.yes("is_ai")) return false;
         // The first two catalogue rows are skipped, so any YES from the third question on
         // contradicts a NO to is_ai.
         return std::any_of(question_catalogue.begin() + 2, question_catalogue.end(),
                            [&](const Question& q) { return a.yes(q.key); });
     },
     "alla domanda 2 hai risposto NO, ma almeno una risposta successiva descrive un sistema di "
     "intelligenza artificiale.",
     "is_ai"},
    {[](AnswersView a) { return yes_without_generated_content(a, "deepfake"); },
     "hai indicato la presenza di deepfake, ma hai risposto NO alla generazione o modifica di "
     "contenuti.",
     "generated_content"},
    {[](AnswersView a) { return yes_without_generated_content(a, "non_consensual_intimate_content"); },
     "hai indicato contenuti intimi non consensuali o materiale di abuso sessuale su minori, ma hai "
     "risposto NO alla generazione o modifica di contenuti.",
     "generated_content"},
    {[](AnswersView a) { return yes_without_generated_content(a, "preexisting_generated_system"); },
     "hai indicato un sistema generativo già esistente prima del 2 agosto 2026, ma hai risposto NO "
     "alla generazione o modifica di contenuti.",
     "generated_content"},
    {[](AnswersView a) { return yes_without_generated_content(a, "public_interest_text"); },
     "hai indicato testi generati su temi di interesse pubblico, ma hai risposto NO alla generazione "
     "o modifica di contenuti.",
     "generated_content"},
    {[](AnswersView a) {
         // Either review or editorial responsibility alone trips the rule when
         // public_interest_text is not YES.
         return (a.yes("public_interest_review") || a.yes("editorial_responsibility")) &&
                !a.yes("public_interest_text");
     },
     "hai indicato revisione o responsabilità editoriale per un testo di interesse pubblico, ma hai "
     "risposto NO alla presenza di quel testo.",
     "public_interest_text"},
    {[](AnswersView a) { return a.yes("profiles_people") && !any_yes(a, annex_iii_area_keys); },
     "hai indicato profilazione in un ambito ad alto rischio, ma nessun ambito ad alto rischio è "
     "stato selezionato.",
     "profiles_people"},
}};

struct ClassificationLabel {
    std::string_view code;
    std::string_view label;
};

// One display label per classification code; classification_label searches it linearly.
constexpr std::array<ClassificationLabel, 6> classification_labels{{
    {classification::applicability_unconfirmed, "Applicabilità da verificare"},
    {classification::prohibited_practice, "Attenzione: dalle risposte risulta un uso che può essere vietato"},
    {classification::gpai_provider, "Obblighi per modello GPAI da verificare"},
    {classification::high_risk, "Possibile rischio alto"},
    {classification::transparency, "Informazioni alle persone da verificare"},
    {classification::minimal_risk, "Rischio minimo o limitato"},
}};

// For example ("X", "ALTA", "Y") gives "X | PRIORITÀ: ALTA | SCADENZA: Y".
std::string action_line(std::string_view what, std::string_view priority, std::string_view deadline)
{
    std::string line(what);
    line += " | PRIORITÀ: ";
    line += priority;
    line += " | SCADENZA: ";
    line += deadline;
    return line;
}

}  // namespace

// Stops at the first failing rule, so the returned index names one question even when several
// rules fail.
std::optional<ConsistencyFailure> check_answer_consistency(AnswersView answers)
{
    for (const auto& rule : consistency_rules) {
        if (rule.fails(answers)) {
            return ConsistencyFailure{std::string(rule.message), index_of(rule.key_to_correct)};
        }
    }
    return std::nullopt;
}

AnswerProfile derive_answer_profile(AnswersView answers)
{
    AnswerProfile profile;
    // applicable needs both keys YES; the other four flags are computed independently of it.
    profile.applicable = answers.yes("is_ai") && answers.yes("eu_market");
    profile.prohibited_indicator = any_yes(answers, prohibited_practice_keys);
    profile.gpai = answers.yes("gpai_provider");
    profile.high_risk_profile = any_yes(answers, high_risk_keys);
    profile.transparency_indicator = any_yes(answers, transparency_indicator_keys);
    return profile;
}

// The first true flag decides: a profile that is applicable with gpai and high_risk_profile both
// true yields gpai_provider, not high_risk. A profile that is not applicable yields
// applicability_unconfirmed whatever the other flags say.
std::string_view classify_answers(const AnswerProfile& profile)
{
    if (!profile.applicable) return classification::applicability_unconfirmed;
    if (profile.prohibited_indicator) return classification::prohibited_practice;
    if (profile.gpai) return classification::gpai_provider;
    if (profile.high_risk_profile) return classification::high_risk;
    if (profile.transparency_indicator) return classification::transparency;
    return classification::minimal_risk;
}

std::string classification_label(std::string_view code)
{
    for (const auto& entry : classification_labels) {
        if (entry.code == code) return std::string(entry.label);
    }
    // Text that matches no code is returned as it is.
    return std::string(code);
}

AssessmentOutcome evaluate_answers(AnswersView answers, std::string_view role)
{
    AssessmentOutcome outcome;
    outcome.profile = derive_answer_profile(answers);
    outcome.classification = std::string(classify_answers(outcome.profile));
    outcome.transparency_duty = transparency_duty_applies(answers, role);
    outcome.public_interest_exemption = public_interest_exemption_applies(answers);

    // Controls are required only for an applicable system; otherwise required_controls stays
    // empty, coverage stays 0 and operational_yes is false.
    if (outcome.profile.applicable) {
        for (const Question& q : question_catalogue) {
            // A control row is required unless it is limited to high risk without a high-risk
            // profile, or limited to transparency without a transparency duty.
            if (q.is_control && (!q.high_risk_only || outcome.profile.high_risk_profile) &&
                (!q.transparency_only || outcome.transparency_duty)) {
                outcome.required_controls.push_back(&q);
            }
        }
    }
    // missing_controls keeps the catalogue order of required_controls.
    outcome.missing_controls = missing_entries(outcome.required_controls, answers);

    const std::size_t required = outcome.required_controls.size();
    if (required > 0) {
        const std::size_t present = required - outcome.missing_controls.size();
        // Rounded half up: 7 of 9 present gives (700 + 4) / 9 = 78. Since present never exceeds
        // required, the result is at most 100 and fits the uint8_t.
        outcome.coverage_percent = static_cast<std::uint8_t>((100 * present + required / 2) / required);
    }
    // A high-risk profile or a transparency duty alone does not block operational_yes; only
    // missing controls, a prohibited indicator or GPAI do.
    outcome.operational_yes = outcome.profile.applicable && !outcome.profile.prohibited_indicator &&
                              !outcome.profile.gpai && outcome.missing_controls.empty();
    return outcome;
}

std::vector<std::string> assessment_actions(AnswersView answers, const AssessmentOutcome& outcome)
{
    std::vector<std::string> actions;
    const bool applicable = outcome.profile.applicable;
    if (!applicable) {
        actions.push_back(action_line("Verificare se l'AI Act si applica", "ALTA",
                                      "prima di concludere il controllo"));
    } else {
        // Each prohibited-section question answered YES adds its own immediate action, in
        // catalogue order.
        for (const Question& q : question_catalogue) {
            if (q.section == prohibited_section && answers.yes(q.key)) {
                actions.push_back(action_line("Sospendere e verificare il caso d'uso: " + std::string(q.text),
                                              "IMMEDIATA", "prima di ogni utilizzo"));
            }
        }
    }
    // For an outcome from evaluate_answers this list is empty when the system is not applicable,
    // because required_controls was left empty.
    for (const Question* q : outcome.missing_controls) {
        actions.push_back(action_line(
            "Predisporre e documentare: " + std::string(q->text) + " [" + std::string(q->article) + "]",
            "ALTA", "prima dell'uso o del termine applicabile"));
    }
    // The GPAI, transparency and exemption actions also need applicability; the flag alone is not
    // enough.
    if (applicable && outcome.profile.gpai) {
        actions.push_back(action_line("Eseguire la verifica dedicata GPAI [artt. 53-55]", "ALTA",
                                      "prima dell'immissione sul mercato"));
    }
    if (applicable && outcome.transparency_duty) {
        actions.push_back(action_line(
            "Applicare e documentare le informazioni, etichette o marcature richieste dall'articolo 50. "
            "Valutare separatamente l'adesione volontaria al Code of Practice",
            "ALTA", "prima dell'uso o della pubblicazione"));
    }
    if (applicable && outcome.public_interest_exemption) {
        actions.push_back(action_line(
            "Conservare la prova della revisione umana sostanziale o del controllo editoriale effettivo "
            "e della responsabilità editoriale finale [art. 50(4)]",
            "ALTA", "prima della pubblicazione"));
    }
    // Reached only for an applicable system with nothing else to do, since the not-applicable
    // branch always adds a line; this keeps the result non-empty.
    if (actions.empty()) {
        actions.push_back(action_line("Conservare documenti e prove e ripetere il controllo a ogni modifica",
                                      "ORDINARIA", "controllo periodico"));
    }
    return actions;
}

}  // namespace velmora
