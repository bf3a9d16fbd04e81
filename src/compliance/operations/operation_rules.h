#pragma once

// The three rules that decide whether one operation of an AI system may go ahead.
// Pure: reads only its input, cannot fail.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/register/records.h"

namespace velmora {

struct OperationOutcome {
    std::string verdict;               // "CONSENTITO", "ATTENZIONE" or "BLOCCARE"
    std::string severity;              // of the most severe violation, "low" when none
    std::vector<std::string> reasons;  // "{title} ({article})", most severe first
    std::string report;                // four lines, no line feed at the end
    bool operational_yes = false;      // no rule violated

    bool operator==(const OperationOutcome&) const = default;
};

struct OperationRule {
    bool (*violated)(const EventInput&);
    std::string_view severity;
    std::string_view title;
    std::string_view article;
};

namespace rules_detail {
// A missing oversight counts as none; for disclosure and labelling only an explicit false counts.
constexpr bool person_without_oversight(const EventInput& in)
{
    return in.affectsPerson == true && in.humanOversight != true;
}
constexpr bool undisclosed_interaction(const EventInput& in)
{
    return in.aiInteraction == true && in.disclosure == false;
}
constexpr bool unlabelled_public_content(const EventInput& in)
{
    return in.publicAiContent == true && in.labelled == false;
}
}  // namespace rules_detail

// Tested in this order.
inline const std::array<OperationRule, 3> operation_rules{{
    {rules_detail::person_without_oversight, "high",
     "Decisione su una persona senza supervisione umana", "AI Act artt. 14 e 26"},
    {rules_detail::undisclosed_interaction, "medium", "Interazione AI non dichiarata", "AI Act art. 50"},
    {rules_detail::unlabelled_public_content, "high", "Contenuto AI pubblico non etichettato",
     "AI Act art. 50"},
}};

// "critical" 4, "high" 3, "medium" 2, any other text 1; exact, case-sensitive.
int severity_rank(std::string_view severity);

OperationOutcome evaluate_operation(const EventInput& input);

// The longest `system` an operation may name, in characters (code points): one name may not
// swell the register, whose size the cap on records is meant to bound.
inline constexpr std::size_t system_name_limit = 500;

// "nome del sistema troppo lungo: {} caratteri (al massimo 500)" for a longer name, else nothing.
std::optional<std::string> system_name_refusal(std::string_view system);

// The register record of one checked operation.
EventRecord make_event_record(std::uint64_t occurred_at, std::string source_file, EventInput input,
                              OperationOutcome outcome);

}  // namespace velmora
