/*
 * Tests list_applicable_deadlines, which takes an answer set, a role string and a Unix-seconds
 * timestamp and returns either no value or one notice string that lists the applicable deadline
 * entries in a fixed order. The expected strings come from the local notice helper and the entry
 * constants, so each case only says which entries should appear. One table checks that each entry
 * appears from its own first second and not one second before it. A second table checks
 * combinations, order, the is_ai and eu_market gates and the role match. The last tests cover the
 * answer predicates and the cursor walk over unanswered questions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compliance/guided/deadlines.h"
#include "support/answer_sets.h"

namespace velmora {
namespace {

using testing::answers_with;

// Each entry text, including the date written inside it, is compared verbatim with the production
// output, so any wording change there has to be made here too.
constexpr std::string_view prohibited = "pratiche vietate, applicabili dal 02/02/2025";
constexpr std::string_view intimate =
    "divieto relativo a contenuti intimi non consensuali o materiale di abuso sessuale su minori, applicabile dal "
    "02/12/2026";
constexpr std::string_view literacy =
    "misure per sviluppare una conoscenza sufficiente dell'intelligenza artificiale, applicabili dal 02/02/2025";
constexpr std::string_view gpai = "obblighi GPAI, applicabili dal 02/08/2025";
constexpr std::string_view general = "obblighi generali o di informazione, applicabili dal 02/08/2026";
constexpr std::string_view marking =
    "obbligo di marcatura per il sistema generativo già esistente, applicabile dal 02/12/2026";
constexpr std::string_view annex_iii = "obblighi ad alto rischio dell'Allegato III, applicabili dal 02/12/2027";
constexpr std::string_view regulated = "obblighi per prodotti regolati ad alto rischio, applicabili dal 02/08/2028";

// Builds the expected result: an empty list gives nullopt; otherwise the fixed prefix, the entries
// joined by "; " and the closing sentence. For example, {gpai, general} gives prefix + gpai + "; "
// + general + ". Verificare prima di procedere.".
std::optional<std::string> notice(std::vector<std::string_view> entries)
{
    // When nothing applies the result is no notice at all, not a notice with an empty list.
    if (entries.empty()) return std::nullopt;
    std::string text = "AVVISO INTERNO: POTENZIALE NON CONFORMITÀ — ";
    // The separator is added before every entry except the first, so a single entry carries no ";
    // ".
    for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? "; " : "") + std::string(entries[i]);
    return text + ". Verificare prima di procedere.";
}

TEST(Deadlines, NoticeFrameVerbatim)
{
    // The whole frame is written out by hand here, not built through notice, so a mistake shared
    // by notice and the production code would still fail this test.
    EXPECT_EQ(list_applicable_deadlines(answers_with({"is_ai", "eu_market"}), "Distributore", 1738454400),
              "AVVISO INTERNO: POTENZIALE NON CONFORMITÀ — misure per sviluppare una conoscenza sufficiente "
              "dell'intelligenza artificiale, applicabili dal 02/02/2025. Verificare prima di procedere.");
}

TEST(Deadlines, EachDateFromItsFirstSecond)
{
    // Each answer set is caught by one date only; just before it nothing shows, on it the entry does.
    const auto basics = std::initializer_list<std::string_view>{"is_ai", "eu_market", "control_literacy",
                                                                "control_inventory"};
    // Starts from the four basics and flips extra keys to true. It uses at, so a key missing from
    // the map that answers_with returns is an error and not a silent insert.
    const auto with_basics = [&](std::initializer_list<std::string_view> more) {
        Answers a = answers_with(basics);
        for (auto key : more) a.at(std::string(key)) = true;
        return a;
    };
    struct Case {
        const char* name;
        Answers answers;
        std::string_view role;
        std::uint64_t date;
        std::string_view entry;
    };
    // The basics answer control_literacy and control_inventory, so the literacy and general
    // entries stay off and each row isolates one entry. The literacy row drops control_literacy
    // and the inventory row drops control_inventory. Each high-risk row leaves out exactly one
    // control (control_incident for Annex III, control_risk for the regulated product), so its
    // entry comes from that one missing control.
    const Case cases[] = {
        {"prohibited practice", with_basics({"crime_prediction"}), "Fornitore", 1738454400, prohibited},
        {"AI literacy", answers_with({"is_ai", "eu_market", "control_inventory"}), "Importatore", 1738454400,
         literacy},
        {"GPAI", with_basics({"gpai_provider"}), "Fornitore", 1754092800, gpai},
        {"inventory", answers_with({"is_ai", "eu_market", "control_literacy"}), "Importatore", 1785628800, general},
        {"provider chatbot", with_basics({"chatbot"}), "Fornitore", 1785628800, general},
        {"intimate content", with_basics({"generated_content", "non_consensual_intimate_content", "control_disclosure"}),
         "Fornitore", 1796169600, intimate},
        {"existing generative system",
         with_basics({"generated_content", "preexisting_generated_system"}), "Fornitore", 1796169600, marking},
        {"Annex III", with_basics({"high_employment", "control_risk", "control_data", "control_docs", "control_logs",
                                   "control_human", "control_security"}),
         "Utilizzatore", 1827705600, annex_iii},
        {"regulated product", with_basics({"regulated_product", "control_data", "control_docs", "control_logs",
                                           "control_human", "control_security", "control_incident"}),
         "Utilizzatore", 1848787200, regulated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One second earlier nothing is listed, which shows each date is inclusive and that no
        // other entry in the set applies earlier.
        EXPECT_EQ(list_applicable_deadlines(c.answers, c.role, c.date - 1), std::nullopt);
        EXPECT_EQ(list_applicable_deadlines(c.answers, c.role, c.date), notice({c.entry}));
        // The maximum timestamp shows there is no upper bound and that no later entry joins this
        // answer set.
        EXPECT_EQ(list_applicable_deadlines(c.answers, c.role, UINT64_MAX), notice({c.entry}));
    }
}

TEST(Deadlines, EntriesAndTheirOrder)
{
    // all_yes answers every key YES, including every control, so it also exercises the cases where
    // controls remove entries.
    const Answers all_yes = testing::all_yes();
    struct Case {
        const char* name;
        Answers answers;
        std::string_view role;
        std::uint64_t now;
        std::vector<std::string_view> entries;
    };
    // The "every entry" row fixes the output order. This order is not sorted by date: intimate
    // (1796169600) comes before literacy (1738454400). The two existing-generative-system rows set
    // generated_content but expect only marking, or nothing before 1796169600, so the general
    // entry is not listed for them. The "role compared whole" row shows that "fornitore" in lower
    // case does not count as the provider role. As a result, chatbot alone adds nothing.
    const Case cases[] = {
        {"empty answers", {}, "Fornitore", UINT64_MAX, {}},
        {"not AI", [&] { auto a = all_yes; a["is_ai"] = false; return a; }(), "Fornitore", UINT64_MAX, {}},
        {"not in the EU", answers_with({"is_ai", "social_scoring"}), "Fornitore", UINT64_MAX, {}},
        {"nothing passed yet", answers_with({"is_ai", "eu_market"}), "Fornitore", 1738454399, {}},
        {"all YES, provider", all_yes, "Fornitore", 1848787200, {prohibited, intimate, gpai}},
        {"all NO but applicability", answers_with({"is_ai", "eu_market"}), "Utilizzatore", 1848787200,
         {literacy, general}},
        {"every entry", answers_with({"is_ai", "eu_market", "harmful_manipulation", "generated_content",
                                      "non_consensual_intimate_content", "preexisting_generated_system",
                                      "gpai_provider", "regulated_product", "high_justice", "chatbot"}),
         "Fornitore", 1848787200, {prohibited, intimate, literacy, gpai, general, marking, annex_iii, regulated}},
        {"importer chatbot without disclosure",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "chatbot"}), "Importatore",
         1785628800, {}},
        {"provider chatbot without disclosure",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "chatbot"}), "Fornitore",
         1785628800, {general}},
        {"existing generative system before marking applies",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "generated_content",
                       "preexisting_generated_system"}),
         "Fornitore", 1796169599, {}},
        {"existing generative system, marking applies",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "generated_content",
                       "preexisting_generated_system"}),
         "Fornitore", 1796169600, {marking}},
        {"new generative system", answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory",
                                                "generated_content"}),
         "Fornitore", 1785628800, {general}},
        {"existing generative system, deployer",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "generated_content",
                       "preexisting_generated_system"}),
         "Utilizzatore", UINT64_MAX, {}},
        {"deployer deepfake", answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory",
                                            "generated_content", "deepfake"}),
         "Utilizzatore", 1785628800, {general}},
        {"deployer with public-interest exemption",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "generated_content",
                       "public_interest_text", "public_interest_review", "editorial_responsibility"}),
         "Utilizzatore", UINT64_MAX, {}},
        {"deployer public text without editorial responsibility",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "generated_content",
                       "public_interest_text", "public_interest_review"}),
         "Utilizzatore", 1785628800, {general}},
        {"Annex III with every high-risk control",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "high_employment",
                       "control_risk", "control_data", "control_docs", "control_logs", "control_human",
                       "control_security", "control_incident"}),
         "Importatore", UINT64_MAX, {}},
        {"profiling counts as Annex III", answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory",
                                                        "high_law", "profiles_people"}),
         "Importatore", 1827705600, {annex_iii}},
        {"regulated product before its date", answers_with({"is_ai", "eu_market", "control_literacy",
                                                            "control_inventory", "regulated_product"}),
         "Importatore", 1848787199, {}},
        {"role compared whole", answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "chatbot"}),
         "fornitore", UINT64_MAX, {}},
    };
    // An empty entries vector expects nullopt, so rows with {} check that no notice is produced at
    // all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list_applicable_deadlines(c.answers, c.role, c.now), notice(c.entries));
    }
}

TEST(AnswerPredicates, TransparencyDutyAndExemption)
{
    struct Case {
        const char* name;
        Answers answers;
        std::string_view role;
        bool duty, exemption;
    };
    // For the provider role, chatbot and generated_content raise the duty but deepfake alone does
    // not. For the deployer role, emotion recognition, deepfake and public-interest text without
    // full exemption raise it, but chatbot does not. Importer and the placeholder role get no duty
    // even with every answer YES. The exemption ignores the role and needs all three
    // public-interest keys.
    const Case cases[] = {
        {"empty", {}, "Fornitore", false, false},
        {"provider chatbot", answers_with({"chatbot"}), "Fornitore", true, false},
        {"provider generated content", answers_with({"generated_content"}), "Fornitore", true, false},
        {"provider deepfake only", answers_with({"deepfake"}), "Fornitore", false, false},
        {"deployer chatbot", answers_with({"chatbot"}), "Utilizzatore", false, false},
        {"deployer emotion recognition", answers_with({"emotion_biometric_notice"}), "Utilizzatore", true, false},
        {"deployer deepfake", answers_with({"deepfake"}), "Utilizzatore", true, false},
        {"deployer exempt public text",
         answers_with({"public_interest_text", "public_interest_review", "editorial_responsibility"}), "Utilizzatore",
         false, true},
        {"deployer public text without responsibility", answers_with({"public_interest_text", "public_interest_review"}),
         "Utilizzatore", true, false},
        {"importer everything", testing::all_yes(), "Importatore", false, true},
        {"placeholder role", testing::all_yes(), "Da definire", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two predicates are checked on the same row, so the exempt deployer row shows that
        // the exemption and the duty are not both true.
        EXPECT_EQ(transparency_duty_applies(c.answers, c.role), c.duty);
        EXPECT_EQ(public_interest_exemption_applies(c.answers), c.exemption);
    }
    // A key that is absent reads as NO, the same as an explicit false.
    EXPECT_FALSE(has_disclosure_control(Answers{}));
    EXPECT_FALSE(has_disclosure_control(Answers{{"control_disclosure", false}}));
    EXPECT_TRUE(has_disclosure_control(Answers{{"control_disclosure", true}}));
}

TEST(AnswerPredicates, MissingEntriesOneAtATime)
{
    // The rows point into question_catalogue, so the test compares pointer identity, not copies.
    const Question* rows[] = {&question_catalogue[*question_index("control_risk")],
                              &question_catalogue[*question_index("control_data")],
                              &question_catalogue[*question_index("control_docs")]};
    // A row counts as missing unless its key is answered true. control_docs is answered false and
    // is still returned below, and control_data is absent.
    const Answers answers = {{"control_risk", true}, {"control_docs", false}};

    std::size_t cursor = 0;
    // Walk from cursor 0: rows[0] is true and is skipped, rows[1] is returned, and the cursor is
    // left one past it at 2. The next call starts there and returns rows[2].
    EXPECT_EQ(next_missing_entry(rows, cursor, answers), rows[1]);
    EXPECT_EQ(cursor, 2u);
    EXPECT_EQ(next_missing_entry(rows, cursor, answers), rows[2]);
    // Once the rows run out, every further call keeps returning nullptr instead of wrapping
    // around.
    EXPECT_EQ(next_missing_entry(rows, cursor, answers), nullptr);
    EXPECT_EQ(next_missing_entry(rows, cursor, answers), nullptr);

    EXPECT_EQ(missing_entries(rows, Answers{}), (std::vector<const Question*>{rows[0], rows[1], rows[2]}));
    // An empty row list gives an empty vector whatever the answers are.
    EXPECT_TRUE(missing_entries({}, answers).empty());
}

}  // namespace
}  // namespace velmora
