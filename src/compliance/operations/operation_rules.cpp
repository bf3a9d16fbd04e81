#include "compliance/operations/operation_rules.h"

#include <algorithm>

#include "compliance/unicode_text.h"

namespace velmora {

std::optional<std::string> system_name_refusal(std::string_view system)
{
    // Cheap test first: a name of at most 500 bytes has at most 500 characters.
    if (system.size() <= system_name_limit) return std::nullopt;
    const std::size_t characters = code_point_count(system);
    if (characters <= system_name_limit) return std::nullopt;
    return "nome del sistema troppo lungo: " + std::to_string(characters) + " caratteri (al massimo " +
           std::to_string(system_name_limit) + ")";
}

int severity_rank(std::string_view severity)
{
    if (severity == "critical") return 4;
    if (severity == "high") return 3;
    if (severity == "medium") return 2;
    return 1;
}

namespace {

struct VerdictTexts {
    std::string_view result_word;
    std::string_view decision;
    std::string_view action;
};

VerdictTexts verdict_texts(std::string_view verdict)
{
    if (verdict == "CONSENTITO") {
        return {"SÌ", "Operazione consentita", "salvare il controllo e procedere"};
    }
    if (verdict == "BLOCCARE") {
        return {"NO", "Operazione bloccata", "non eseguire l'azione finché la causa non è risolta"};
    }
    return {"NO", "Operazione da verificare", "verificare e correggere prima di procedere"};
}

}  // namespace

OperationOutcome evaluate_operation(const EventInput& input)
{
    std::vector<RuleViolation> violations;
    for (const auto& rule : operation_rules) {
        if (rule.violated(input)) {
            violations.push_back({std::string(rule.severity), std::string(rule.title),
                                  std::string(rule.article)});
        }
    }
    std::stable_sort(violations.begin(), violations.end(), [](const auto& a, const auto& b) {
        return severity_rank(a.severity) > severity_rank(b.severity);
    });

    OperationOutcome outcome;
    outcome.operational_yes = violations.empty();
    outcome.severity = violations.empty() ? "low" : violations.front().severity;
    if (violations.empty()) {
        outcome.verdict = "CONSENTITO";
    } else if (std::any_of(violations.begin(), violations.end(),
                           [](const auto& v) { return v.severity == "critical"; })) {
        outcome.verdict = "BLOCCARE";
    } else {
        outcome.verdict = "ATTENZIONE";
    }
    for (const auto& v : violations) {
        outcome.reasons.push_back(v.title + " (" + v.article + ")");
    }

    const VerdictTexts texts = verdict_texts(outcome.verdict);
    const std::string motive =
        outcome.reasons.empty() ? std::string("nessuna regola attiva violata") : outcome.reasons.front();
    outcome.report = "RISULTATO: " + std::string(texts.result_word) + "\nDECISIONE: " +
                     std::string(texts.decision) + "\nMotivo: " + motive + ".\nAzione: " +
                     std::string(texts.action) + ".";
    return outcome;
}

EventRecord make_event_record(std::uint64_t occurred_at, std::string source_file, EventInput input,
                              OperationOutcome outcome)
{
    EventRecord record;
    record.occurredAt = occurred_at;
    record.sourceFile = std::move(source_file);
    record.input = std::move(input);
    record.verdict = std::move(outcome.verdict);
    record.operationalYes = outcome.operational_yes;
    record.severity = std::move(outcome.severity);
    record.reasons = std::move(outcome.reasons);
    record.report = std::move(outcome.report);
    return record;
}

}  // namespace velmora
