/*
 * Tests evaluate_operation, which turns six optional flags into reasons, severity, verdict,
 * operational_yes and a four-line report. Rule 1 fires when affectsPerson is true and
 * humanOversight is not true. Rules 2 and 3 fire only when their trigger is true and their
 * protection is explicitly false. Reasons come in the order rule 1, rule 3, rule 2. Severity is
 * high if rule 1 or rule 3 fires, medium for rule 2 alone and low otherwise. Any reason gives
 * ATTENZIONE, none gives CONSENTITO. severity_rank and make_event_record are checked separately.
 */
#include "compliance/operations/operation_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr auto rule1 = "Decisione su una persona senza supervisione umana (AI Act artt. 14 e 26)";
constexpr auto rule2 = "Interazione AI non dichiarata (AI Act art. 50)";
constexpr auto rule3 = "Contenuto AI pubblico non etichettato (AI Act art. 50)";
// Marks a flag left out of the input, as opposed to one given as false.
constexpr std::nullopt_t absent = std::nullopt;

// The six flags in the order affectsPerson, humanOversight, aiInteraction, disclosure,
// publicAiContent, labelled.
EventInput flags(OptionalFlag a, OptionalFlag h, OptionalFlag i, OptionalFlag d, OptionalFlag p,
                 OptionalFlag l)
{
    // The system name is fixed, because it never affects the outcome.
    return EventInput{"assistente", a, h, i, d, p, l};
}

// The name becomes the suffix of the generated test name.
struct RuleCase {
    const char* name;
    EventInput input;
    std::vector<std::string> reasons;
    const char* severity;
    const char* verdict;
};

class OperationRulesTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(OperationRulesTable, GivesReasonsSeverityAndVerdict)
{
    const RuleCase& c = GetParam();
    const OperationOutcome outcome = evaluate_operation(c.input);
    EXPECT_EQ(outcome.reasons, c.reasons);
    EXPECT_EQ(outcome.severity, c.severity);
    EXPECT_EQ(outcome.verdict, c.verdict);
    // operational_yes holds exactly when the list of reasons is empty.
    EXPECT_EQ(outcome.operational_yes, c.reasons.empty());
    // The Motivo line quotes only the first reason, or the fixed no-violation text.
    const std::string motive = c.reasons.empty() ? "nessuna regola attiva violata" : c.reasons.front();
    EXPECT_NE(outcome.report.find("\nMotivo: " + motive + ".\n"), std::string::npos) << outcome.report;
}

// In "all_three_rules", oversight absent with a person affected fires rule 1, and the false
// disclosure and false labelled fire rules 2 and 3, listed as 1, 3, 2.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamplesAndAbsentVersusFalse, OperationRulesTable,
    ::testing::Values(
        RuleCase{"all_absent", flags(absent, absent, absent, absent, absent, absent), {}, "low",
                 "CONSENTITO"},
        RuleCase{"all_three_rules", flags(true, absent, true, false, true, false), {rule1, rule3, rule2},
                 "high", "ATTENZIONE"},
        RuleCase{"undisclosed_interaction_only", flags(false, absent, true, false, false, absent),
                 {rule2}, "medium", "ATTENZIONE"},
        RuleCase{"absent_protections_of_rules_2_and_3", flags(absent, absent, true, absent, true, absent),
                 {}, "low", "CONSENTITO"},
        RuleCase{"everything_protected", flags(true, true, true, true, true, true), {}, "low",
                 "CONSENTITO"},
        RuleCase{"rules_3_and_2", flags(false, false, true, false, true, false), {rule3, rule2}, "high",
                 "ATTENZIONE"},
        // Rule 1: a missing oversight counts as none.
        RuleCase{"person_oversight_absent", flags(true, absent, absent, absent, absent, absent), {rule1},
                 "high", "ATTENZIONE"},
        RuleCase{"person_oversight_false", flags(true, false, absent, absent, absent, absent), {rule1},
                 "high", "ATTENZIONE"},
        RuleCase{"person_oversight_true", flags(true, true, absent, absent, absent, absent), {}, "low",
                 "CONSENTITO"},
        // Triggers that are false or absent never violate, whatever the protections say.
        RuleCase{"no_triggers_protections_false", flags(absent, false, false, false, absent, false), {},
                 "low", "CONSENTITO"},
        RuleCase{"public_content_labelled_false", flags(absent, absent, absent, absent, true, false),
                 {rule3}, "high", "ATTENZIONE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OperationRules, ReportIsExactlyFourLinesWithoutTrailingLineFeed)
{
    EXPECT_EQ(evaluate_operation(flags(true, true, true, true, true, true)).report,
              "RISULTATO: SÌ\nDECISIONE: Operazione consentita\nMotivo: nessuna regola attiva violata.\n"
              "Azione: salvare il controllo e procedere.");
    EXPECT_EQ(evaluate_operation(flags(false, false, true, false, true, false)).report,
              "RISULTATO: NO\nDECISIONE: Operazione da verificare\n"
              "Motivo: Contenuto AI pubblico non etichettato (AI Act art. 50).\n"
              "Azione: verificare e correggere prima di procedere.");
}

TEST(OperationRules, SystemNameNeverChangesTheOutcome)
{
    // Rule 1 and rule 2 fire here; clearing the name must leave the outcome identical.
    EventInput named = flags(true, absent, true, false, absent, absent);
    EventInput unnamed = named;
    unnamed.system.clear();
    EXPECT_EQ(evaluate_operation(named), evaluate_operation(unnamed));
}

TEST(OperationRules, SeverityRankIsExactAndCaseSensitive)
{
    // Only the four exact lowercase words rank above 1; case changes, trailing spaces and the
    // empty string all rank like "low".
    const std::vector<std::pair<std::string, int>> cases{
        {"critical", 4}, {"high", 3}, {"medium", 2}, {"low", 1},
        {"", 1},         {"Critical", 1}, {"High", 1}, {"high ", 1}};
    for (const auto& [text, rank] : cases) EXPECT_EQ(severity_rank(text), rank) << '"' << text << '"';
}

TEST(OperationRules, EventRecordCopiesTheOutcome)
{
    const EventInput input = flags(absent, absent, true, false, absent, absent);
    // The record copies the time, source, input and every field of the outcome unchanged.
    const EventRecord record = make_event_record(1785628800, "evt.json", input, evaluate_operation(input));
    EXPECT_EQ(record.occurredAt, 1785628800u);
    EXPECT_EQ(record.sourceFile, "evt.json");
    EXPECT_EQ(record.input, input);
    EXPECT_EQ(record.verdict, "ATTENZIONE");
    EXPECT_FALSE(record.operationalYes);
    EXPECT_EQ(record.severity, "medium");
    EXPECT_EQ(record.reasons, std::vector<std::string>{rule2});
    EXPECT_EQ(record.report.substr(0, 13), "RISULTATO: NO");
}

}  // namespace
}  // namespace velmora
