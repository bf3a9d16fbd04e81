/*
 * Applies the rule table to one operation. evaluate_operation collects the violated rules and
 * orders them by severity. It then picks the verdict from the most severe rule and writes the
 * four-line report. make_event_record moves that outcome into a register record, and
 * system_name_refusal and severity_rank are the small tests used along the way.
 */
#include "compliance/operations/operation_rules.h"

#include <algorithm>

#include "compliance/unicode_text.h"

namespace velmora {

std::optional<std::string> system_name_refusal(std::string_view system)
{
    // Cheap test first: a name of at most 500 bytes has at most 500 characters.
    if (system.size() <= system_name_limit) return std::nullopt;
    // Only longer byte strings are counted in code points. For example, 600 bytes of two-byte
    // letters are 300 characters and pass, while 501 one-byte letters fail with 501 in the
    // message.
    const std::size_t characters = code_point_count(system);
    if (characters <= system_name_limit) return std::nullopt;
    return "nome del sistema troppo lungo: " + std::to_string(characters) + " caratteri (al massimo " +
           std::to_string(system_name_limit) + ")";
}

// The rank only orders rules; every unknown severity text ranks lowest, below medium.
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

// Gives the report texts for each verdict; any verdict other than the two named gets the wording
// for a check.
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
    // The violated rules, most severe first; their texts stay in the rule table until the
    // outcome is written, as every operation of an inbox file is evaluated.
    std::array<const OperationRule*, operation_rules.size()> violated{};
    std::size_t count = 0;
    for (const auto& rule : operation_rules) {
        if (rule.violated(input)) violated[count++] = &rule;
    }
    // stable_sort keeps table order among equal ranks. If all three rules are violated, the two
    // high ones stay first and second in table order and the medium one goes last. Severity is
    // then high and the verdict is ATTENZIONE.
    std::stable_sort(violated.begin(), violated.begin() + static_cast<std::ptrdiff_t>(count),
                     [](const OperationRule* a, const OperationRule* b) {
                         return severity_rank(a->severity) > severity_rank(b->severity);
                     });

    OperationOutcome outcome;
    // True only when the outcome is CONSENTITO.
    outcome.operational_yes = count == 0;
    outcome.severity = count == 0 ? std::string_view("low") : violated[0]->severity;
    if (count == 0) {
        outcome.verdict = "CONSENTITO";
    } else if (outcome.severity == "critical") {  // the most severe comes first
        outcome.verdict = "BLOCCARE";
    } else {
        outcome.verdict = "ATTENZIONE";
    }
    outcome.reasons.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string& reason = outcome.reasons.emplace_back();
        // Three more bytes hold " (" and ")", giving for example "Interazione AI non dichiarata
        // (AI Act art. 50)".
        reason.reserve(violated[i]->title.size() + violated[i]->article.size() + 3);
        reason.append(violated[i]->title).append(" (").append(violated[i]->article).append(")");
    }

    const VerdictTexts texts = verdict_texts(outcome.verdict);
    // With nothing violated, the four lines read RISULTATO: SÌ, DECISIONE: Operazione consentita,
    // Motivo: nessuna regola attiva violata. and Azione: salvare il controllo e procedere.
    // Otherwise the motive is only the first, most severe reason.
    const std::string_view motive =
        outcome.reasons.empty() ? std::string_view("nessuna regola attiva violata") : outcome.reasons.front();
    constexpr std::string_view parts[] = {"RISULTATO: ", "\nDECISIONE: ", "\nMotivo: ", ".\nAzione: ", "."};
    std::string& report = outcome.report;
    // Reserved as the exact sum of the pieces, so the appends below do not reallocate.
    report.reserve(parts[0].size() + parts[1].size() + parts[2].size() + parts[3].size() + parts[4].size() +
                   texts.result_word.size() + texts.decision.size() + motive.size() + texts.action.size());
    report.append(parts[0]).append(texts.result_word).append(parts[1]).append(texts.decision).append(parts[2]);
    report.append(motive).append(parts[3]).append(texts.action).append(parts[4]);
    return outcome;
}

EventRecord make_event_record(std::uint64_t occurred_at, std::string source_file, EventInput input,
                              OperationOutcome outcome)
{
    // Takes the outcome by value and moves each string and the reasons out of it into the record.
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
