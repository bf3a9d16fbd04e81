/*
 * Exercises the guided assessment engine through its public functions: check_answer_consistency on
 * raw answers, classify_answers on the profile from derive_answer_profile, classification_label on
 * codes, and evaluate_answers with a role, whose outcome assessment_actions turns into an action
 * list. Answers are built with answers_with, where the listed keys are YES and the rest are NO, or
 * from all_yes with single keys switched off. Most tests are tables of named cases run under
 * SCOPED_TRACE. Expected messages, codes and action texts are compared verbatim, so any wording
 * change in the engine must be mirrored here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "compliance/guided/assessment_engine.h"
#include "support/answer_sets.h"

namespace velmora {
namespace {

using testing::answers_with;

// Expected consistency messages, compared character for character with the message
// check_answer_consistency returns.
constexpr std::string_view message_not_ai =
    "alla domanda 2 hai risposto NO, ma almeno una risposta successiva descrive un sistema di intelligenza "
    "artificiale.";
constexpr std::string_view message_deepfake =
    "hai indicato la presenza di deepfake, ma hai risposto NO alla generazione o modifica di contenuti.";
constexpr std::string_view message_intimate =
    "hai indicato contenuti intimi non consensuali o materiale di abuso sessuale su minori, ma hai risposto NO "
    "alla generazione o modifica di contenuti.";
constexpr std::string_view message_preexisting =
    "hai indicato un sistema generativo già esistente prima del 2 agosto 2026, ma hai risposto NO alla "
    "generazione o modifica di contenuti.";
constexpr std::string_view message_public_text =
    "hai indicato testi generati su temi di interesse pubblico, ma hai risposto NO alla generazione o modifica "
    "di contenuti.";
constexpr std::string_view message_review =
    "hai indicato revisione o responsabilità editoriale per un testo di interesse pubblico, ma hai risposto NO "
    "alla presenza di quel testo.";
constexpr std::string_view message_profiling =
    "hai indicato profilazione in un ambito ad alto rischio, ma nessun ambito ad alto rischio è stato "
    "selezionato.";

TEST(AnswerConsistency, ChecksInOrderOfPrecedence)
{
    struct Case {
        const char* name;
        Answers answers;
        std::string_view message;  // empty: consistent
        // Zero-based: the not-AI message names question 2 and expects index 1.
        std::size_t index;
    };
    // Cases named "X wins over Y" answer YES to two triggers at once and expect only the first
    // one's message, which pins the order of the checks. eu_market without is_ai, a prohibited
    // practice outside the EU and a complete generative chain must all pass.
    const Case cases[] = {
        {"all NO", answers_with({}), "", 0},
        {"empty map", {}, "", 0},
        {"EU market without AI", answers_with({"eu_market"}), "", 0},
        {"all YES", testing::all_yes(), "", 0},
        {"not AI but a control", answers_with({"control_literacy"}), message_not_ai, 1},
        {"not AI but the last question", answers_with({"gpai_provider"}), message_not_ai, 1},
        {"not AI wins over profiling", answers_with({"profiles_people"}), message_not_ai, 1},
        {"not AI wins over deepfake", answers_with({"deepfake"}), message_not_ai, 1},
        {"deepfake wins over intimate content",
         answers_with({"is_ai", "deepfake", "non_consensual_intimate_content"}), message_deepfake, 31},
        {"intimate content", answers_with({"is_ai", "non_consensual_intimate_content"}), message_intimate, 31},
        {"existing generative system", answers_with({"is_ai", "preexisting_generated_system"}),
         message_preexisting, 31},
        {"public text wins over review", answers_with({"is_ai", "public_interest_text", "public_interest_review"}),
         message_public_text, 31},
        {"review without text", answers_with({"is_ai", "public_interest_review"}), message_review, 35},
        {"editorial responsibility without text", answers_with({"is_ai", "editorial_responsibility"}),
         message_review, 35},
        {"profiling with a regulated product only", answers_with({"is_ai", "profiles_people", "regulated_product"}),
         message_profiling, 21},
        {"profiling in an Annex III area", answers_with({"is_ai", "profiles_people", "high_employment"}), "", 0},
        {"prohibited practice outside the EU", answers_with({"is_ai", "social_scoring"}), "", 0},
        {"generative chain complete",
         answers_with({"is_ai", "generated_content", "deepfake", "public_interest_text", "public_interest_review",
                       "editorial_responsibility", "preexisting_generated_system"}),
         "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = check_answer_consistency(c.answers);
        if (c.message.empty()) {
            EXPECT_EQ(failure, std::nullopt);
        } else {
            // ASSERT ends the whole test when no failure comes back, so failure is never
            // dereferenced while empty; the remaining cases then do not run.
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->message, c.message);
            EXPECT_EQ(failure->question_index, c.index);
        }
    }
}

// Keys of the catalogue questions whose section string matches exactly, kept in catalogue order,
// so the comparisons below also check ordering.
std::vector<std::string_view> section_keys(std::string_view section)
{
    std::vector<std::string_view> keys;
    for (const Question& q : question_catalogue) {
        if (q.section == section) keys.push_back(q.key);
    }
    return keys;
}

TEST(Classification, KeyListsFollowTheCatalogue)
{
    const auto prohibited = section_keys("C. Pratiche vietate");
    const auto high_risk = section_keys("D. Alto rischio");
    EXPECT_EQ(std::vector<std::string_view>(prohibited_practice_keys.begin(), prohibited_practice_keys.end()),
              prohibited);
    EXPECT_EQ(std::vector<std::string_view>(high_risk_keys.begin(), high_risk_keys.end()), high_risk);
    // The Annex III areas are the high-risk section without its first and last question, which
    // needs that section to hold at least two questions.
    EXPECT_EQ(std::vector<std::string_view>(annex_iii_area_keys.begin(), annex_iii_area_keys.end()),
              std::vector<std::string_view>(high_risk.begin() + 1, high_risk.end() - 1));
    // question_index must find each transparency indicator, and that indicator's question must sit
    // in section F.
    for (auto key : transparency_indicator_keys) EXPECT_EQ(question_catalogue[*question_index(key)].section, "F. Trasparenza");
}

TEST(Classification, PrecedenceOfTheSixCodes)
{
    struct Case {
        const char* name;
        Answers answers;
        std::string_view code;
    };
    // Each "wins over" case answers YES to the triggers of two codes and expects the higher one:
    // applicability check first, then prohibited, GPAI, high risk, transparency, and minimal or
    // limited risk last. Applicability needs both is_ai and eu_market, so with eu_market NO even
    // an all-YES map stays unverified.
    const Case cases[] = {
        {"all NO", answers_with({}), "APPLICABILITÀ DA VERIFICARE"},
        {"not AI", answers_with({"eu_market"}), "APPLICABILITÀ DA VERIFICARE"},
        {"not in the EU, everything else YES",
         [] {
             auto a = testing::all_yes();
             a["eu_market"] = false;
             return a;
         }(),
         "APPLICABILITÀ DA VERIFICARE"},
        {"prohibited wins over GPAI", answers_with({"is_ai", "eu_market", "social_scoring", "gpai_provider"}),
         "POTENZIALE PRATICA VIETATA"},
        {"intimate content is prohibited",
         answers_with({"is_ai", "eu_market", "generated_content", "non_consensual_intimate_content"}),
         "POTENZIALE PRATICA VIETATA"},
        {"GPAI wins over high risk", answers_with({"is_ai", "eu_market", "gpai_provider", "high_employment"}),
         "FORNITORE DI MODELLO GPAI — VERIFICA CAPO V"},
        {"regulated product alone", answers_with({"is_ai", "eu_market", "regulated_product"}),
         "POTENZIALE ALTO RISCHIO"},
        {"high risk wins over transparency", answers_with({"is_ai", "eu_market", "high_law", "chatbot"}),
         "POTENZIALE ALTO RISCHIO"},
        {"chatbot", answers_with({"is_ai", "eu_market", "chatbot"}), "OBBLIGHI DI TRASPARENZA POTENZIALI"},
        {"public text", answers_with({"is_ai", "eu_market", "generated_content", "public_interest_text"}),
         "OBBLIGHI DI TRASPARENZA POTENZIALI"},
        {"only controls", answers_with({"is_ai", "eu_market", "control_literacy", "control_risk", "control_disclosure"}),
         "RISCHIO MINIMO O LIMITATO"},
        {"existing generative system is no indicator",
         answers_with({"is_ai", "eu_market", "preexisting_generated_system"}), "RISCHIO MINIMO O LIMITATO"},
    };
    // The code is reached through derive_answer_profile, so these cases cover the profile
    // derivation as well as the precedence in classify_answers. Per the table, non-consensual
    // intimate content counts as prohibited, while preexisting_generated_system on its own leaves
    // the minimal-risk code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify_answers(derive_answer_profile(c.answers)), c.code);
    }
}

TEST(Classification, LabelsAndUnknownTexts)
{
    // Only the six exact codes get a label. A lowercase code, a hyphen in place of the dash, a
    // trailing space or an empty string all come back unchanged, so matching is exact and unknown
    // text passes through.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"APPLICABILITÀ DA VERIFICARE", "Applicabilità da verificare"},
        {"POTENZIALE PRATICA VIETATA", "Attenzione: dalle risposte risulta un uso che può essere vietato"},
        {"FORNITORE DI MODELLO GPAI — VERIFICA CAPO V", "Obblighi per modello GPAI da verificare"},
        {"POTENZIALE ALTO RISCHIO", "Possibile rischio alto"},
        {"OBBLIGHI DI TRASPARENZA POTENZIALI", "Informazioni alle persone da verificare"},
        {"RISCHIO MINIMO O LIMITATO", "Rischio minimo o limitato"},
        {"potenziale alto rischio", "potenziale alto rischio"},
        {"FORNITORE DI MODELLO GPAI - VERIFICA CAPO V", "FORNITORE DI MODELLO GPAI - VERIFICA CAPO V"},
        {"POTENZIALE ALTO RISCHIO ", "POTENZIALE ALTO RISCHIO "},
        {"", ""},
    };
    for (const auto& [code, label] : cases) EXPECT_EQ(classification_label(code), label) << code;
}

// Maps the outcome's question pointers to keys so that lists compare by value and in order.
std::vector<std::string_view> keys_of(const std::vector<const Question*>& rows)
{
    std::vector<std::string_view> keys;
    for (const Question* q : rows) keys.push_back(q->key);
    return keys;
}

// Expected action texts follow one pattern: an instruction, " | PRIORITÀ: ", a priority, " |
// SCADENZA: " and a deadline. For a missing control the instruction is "Predisporre e documentare:
// " followed by the control's question and its article reference. For a prohibited practice it is
// "Sospendere e verificare il caso d'uso: " followed by the practice's question, with priority
// IMMEDIATA.
const std::string literacy_action =
    "Predisporre e documentare: Sono state adottate misure adeguate per sviluppare una conoscenza sufficiente "
    "dell'intelligenza artificiale tra chi usa o gestisce il sistema? [Art. 4, modificato dal Reg. (UE) "
    "2026/1744] | PRIORITÀ: ALTA | SCADENZA: prima dell'uso o del termine applicabile";
const std::string inventory_action =
    "Predisporre e documentare: Sistema, scopo, titolare e fornitori sono registrati? [Artt. 16, 26, 49] | "
    "PRIORITÀ: ALTA | SCADENZA: prima dell'uso o del termine applicabile";
const std::string disclosure_action =
    "Predisporre e documentare: Sono presenti le informazioni, le etichette o le marcature richieste per questo "
    "utilizzo? [Art. 50(1)-(5)] | PRIORITÀ: ALTA | SCADENZA: prima dell'uso o del termine applicabile";
const std::string incident_action =
    "Predisporre e documentare: Esiste una procedura per rischi, malfunzionamenti e incidenti? [Artt. 20, 26, "
    "73] | PRIORITÀ: ALTA | SCADENZA: prima dell'uso o del termine applicabile";
const std::string applicability_action =
    "Verificare se l'AI Act si applica | PRIORITÀ: ALTA | SCADENZA: prima di concludere il controllo";
const std::string ordinary_action =
    "Conservare documenti e prove e ripetere il controllo a ogni modifica | PRIORITÀ: ORDINARIA | SCADENZA: "
    "controllo periodico";
const std::string article_50_action =
    "Applicare e documentare le informazioni, etichette o marcature richieste dall'articolo 50. Valutare "
    "separatamente l'adesione volontaria al Code of Practice | PRIORITÀ: ALTA | SCADENZA: prima dell'uso o della "
    "pubblicazione";
const std::string gpai_action =
    "Eseguire la verifica dedicata GPAI [artt. 53-55] | PRIORITÀ: ALTA | SCADENZA: prima dell'immissione sul "
    "mercato";
const std::string exemption_action =
    "Conservare la prova della revisione umana sostanziale o del controllo editoriale effettivo e della "
    "responsabilità editoriale finale [art. 50(4)] | PRIORITÀ: ALTA | SCADENZA: prima della pubblicazione";
const std::string social_scoring_action =
    "Sospendere e verificare il caso d'uso: Attribuisce un punteggio sociale con conseguenze non pertinenti o "
    "sproporzionate? | PRIORITÀ: IMMEDIATA | SCADENZA: prima di ogni utilizzo";

// The nine high-risk controls, in the order required_controls lists them; control_disclosure is
// not among them, even when answered YES in the full high-risk case below.
const std::vector<std::string_view> all_high_risk_required = {
    "control_literacy", "control_risk",     "control_data",      "control_docs",     "control_logs",
    "control_human",    "control_security", "control_inventory", "control_incident"};

TEST(Evaluation, WorkedExamples)
{
    struct Case {
        const char* name;
        Answers answers;
        std::string_view role;
        std::vector<std::string_view> required, missing;
        int coverage;
        bool result;
        std::vector<std::string> actions;
    };
    // The four YES answers that give an importer full coverage with no indicator raised.
    const std::initializer_list<std::string_view> basics = {"is_ai", "eu_market", "control_literacy",
                                                            "control_inventory"};
    // Coverage is answered required controls over required controls, rounded: a provider chatbot
    // has three with two answered, 2/3 → 67; high risk has nine with eight answered, 8/9 → 89.
    // operational_yes needs nothing missing, and it also stays false for a prohibited practice or
    // a GPAI provider even at 100. With is_ai NO nothing is required, coverage is 0 and only the
    // applicability action remains. Disclosure is required of a chatbot's provider but not of its
    // importer, and the deployer of exempted public-interest text gets only the exemption action.
    const Case cases[] = {
        {"applicability unconfirmed, everything else YES",
         [] {
             auto a = testing::all_yes();
             a["is_ai"] = false;
             return a;
         }(),
         "Fornitore", {}, {}, 0, false, {applicability_action}},
        {"nothing but applicability", answers_with({"is_ai", "eu_market"}), "Importatore",
         {"control_literacy", "control_inventory"}, {"control_literacy", "control_inventory"}, 0, false,
         {literacy_action, inventory_action}},
        {"basic controls in place", answers_with(basics), "Importatore", {"control_literacy", "control_inventory"},
         {}, 100, true, {ordinary_action}},
        {"provider chatbot without disclosure",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "chatbot"}), "Fornitore",
         {"control_literacy", "control_inventory", "control_disclosure"}, {"control_disclosure"}, 67, false,
         {disclosure_action, article_50_action}},
        {"importer chatbot has no duty",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "chatbot"}), "Importatore",
         {"control_literacy", "control_inventory"}, {}, 100, true, {ordinary_action}},
        {"high risk with every control", answers_with({"is_ai", "eu_market", "high_employment", "control_literacy",
                                                       "control_risk", "control_data", "control_docs", "control_logs",
                                                       "control_human", "control_security", "control_inventory",
                                                       "control_incident", "control_disclosure"}),
         "Fornitore", all_high_risk_required, {}, 100, true, {ordinary_action}},
        {"high risk missing the incident procedure",
         answers_with({"is_ai", "eu_market", "high_employment", "control_literacy", "control_risk", "control_data",
                       "control_docs", "control_logs", "control_human", "control_security", "control_inventory"}),
         "Fornitore", all_high_risk_required, {"control_incident"}, 89, false, {incident_action}},
        {"prohibited practice with controls in place",
         answers_with({"is_ai", "eu_market", "social_scoring", "control_literacy", "control_inventory"}),
         "Utilizzatore", {"control_literacy", "control_inventory"}, {}, 100, false, {social_scoring_action}},
        {"GPAI provider with controls in place",
         answers_with({"is_ai", "eu_market", "gpai_provider", "control_literacy", "control_inventory"}), "Fornitore",
         {"control_literacy", "control_inventory"}, {}, 100, false, {gpai_action}},
        {"public-interest text with exemption, provider",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "control_disclosure",
                       "generated_content", "public_interest_text", "public_interest_review",
                       "editorial_responsibility"}),
         "Fornitore", {"control_literacy", "control_inventory", "control_disclosure"}, {}, 100, true,
         {article_50_action, exemption_action}},
        {"public-interest text with exemption, deployer",
         answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory", "generated_content",
                       "public_interest_text", "public_interest_review", "editorial_responsibility"}),
         "Utilizzatore", {"control_literacy", "control_inventory"}, {}, 100, true, {exemption_action}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The role is passed as the plain Italian role name; the chatbot and public-text cases
        // show that it changes the required controls.
        const AssessmentOutcome outcome = evaluate_answers(c.answers, c.role);
        EXPECT_EQ(keys_of(outcome.required_controls), c.required);
        EXPECT_EQ(keys_of(outcome.missing_controls), c.missing);
        EXPECT_EQ(outcome.coverage_percent, c.coverage);
        EXPECT_EQ(outcome.operational_yes, c.result);
        // assessment_actions reads the raw answers alongside the outcome.
        EXPECT_EQ(assessment_actions(c.answers, outcome), c.actions);
    }
}

TEST(Evaluation, ActionsOfEveryKindInOrder)
{
    // Raises every kind of action at once: two prohibited practices, a missing disclosure control,
    // GPAI, a transparency duty and the public-interest exemption.
    const Answers answers =
        answers_with({"is_ai", "eu_market", "social_scoring", "harmful_manipulation", "gpai_provider", "chatbot",
                      "generated_content", "public_interest_text", "public_interest_review",
                      "editorial_responsibility", "control_literacy", "control_inventory"});
    const AssessmentOutcome outcome = evaluate_answers(answers, "Fornitore");
    EXPECT_EQ(outcome.classification, "POTENZIALE PRATICA VIETATA");
    // A prohibited classification does not clear the transparency or exemption flags, and their
    // actions still follow.
    EXPECT_TRUE(outcome.transparency_duty);
    EXPECT_TRUE(outcome.public_interest_exemption);
    const std::string manipulation_action =
        "Sospendere e verificare il caso d'uso: Usa tecniche manipolative o ingannevoli capaci di causare un danno "
        "significativo? | PRIORITÀ: IMMEDIATA | SCADENZA: prima di ogni utilizzo";
    // Order checked: prohibited-practice actions, then missing controls, then the GPAI, article 50
    // and exemption actions.
    EXPECT_EQ(assessment_actions(answers, outcome),
              (std::vector<std::string>{manipulation_action, social_scoring_action, disclosure_action, gpai_action,
                                        article_50_action, exemption_action}));
}

TEST(Evaluation, CoverageRounding)
{
    // Three required controls (provider chatbot) and nine (high risk), answered YES one by one.
    struct Sequence {
        std::string_view role;
        std::vector<std::string_view> base, controls;
        std::vector<int> expected;
    };
    // Rounded to nearest: 1/3 = 33.3 → 33, 2/3 = 66.7 → 67, 4/9 = 44.4 → 44, 5/9 = 55.6 → 56. The
    // nine-control sequence uses an importer, showing that high risk requires all nine controls
    // for that role too.
    const Sequence sequences[] = {
        {"Fornitore", {"is_ai", "eu_market", "chatbot"},
         {"control_literacy", "control_inventory", "control_disclosure"}, {0, 33, 67, 100}},
        {"Importatore", {"is_ai", "eu_market", "high_education"}, all_high_risk_required,
         {0, 11, 22, 33, 44, 56, 67, 78, 89, 100}},
    };
    for (const auto& s : sequences) {
        Answers answers = answers_with({});
        for (auto key : s.base) answers[std::string(key)] = true;
        // y runs from 0 up to and including the control count, one step more than there are
        // controls, which matches the length of expected.
        for (std::size_t y = 0; y <= s.controls.size(); ++y) {
            // Each step after the first answers YES to one more control, in list order.
            if (y > 0) answers[std::string(s.controls[y - 1])] = true;
            const AssessmentOutcome outcome = evaluate_answers(answers, s.role);
            // Answering controls must not change which controls are required.
            ASSERT_EQ(outcome.required_controls.size(), s.controls.size());
            EXPECT_EQ(outcome.coverage_percent, s.expected[y]) << s.role << " y=" << y;
            // operational_yes becomes true only once every required control is YES.
            EXPECT_EQ(outcome.operational_yes, y == s.controls.size()) << s.role << " y=" << y;
        }
    }
}

TEST(Evaluation, BothMapKindsAndAbsentKeysGiveTheSameOutcome)
{
    // Only the YES answers are held; every absent key counts as NO.
    const std::unordered_map<std::string, bool> sparse = {
        {"is_ai", true}, {"eu_market", true}, {"high_services", true}, {"control_risk", true}, {"chatbot", false}};
    const Answers full = answers_with({"is_ai", "eu_market", "high_services", "control_risk"});
    // The sparse map holds chatbot as an explicit NO and leaves every other key absent, yet it
    // must match the full Answers map in profile, classification, missing controls and actions.
    const AssessmentOutcome a = evaluate_answers(sparse, "Fornitore");
    const AssessmentOutcome b = evaluate_answers(full, "Fornitore");
    EXPECT_EQ(a.profile, b.profile);
    EXPECT_EQ(a.classification, "POTENZIALE ALTO RISCHIO");
    EXPECT_EQ(a.classification, b.classification);
    EXPECT_EQ(keys_of(a.missing_controls), keys_of(b.missing_controls));
    // One of nine high-risk controls is answered: 1/9 = 11.1 → 11.
    EXPECT_EQ(a.coverage_percent, 11);
    EXPECT_EQ(b.coverage_percent, 11);
    EXPECT_EQ(assessment_actions(sparse, a), assessment_actions(full, b));
}

}  // namespace
}  // namespace velmora
