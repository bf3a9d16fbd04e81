/*
 * Holds the answer predicates for article-50 duties and the public-interest exemption. It also
 * holds the walk that lists controls not answered YES, and the notice of passed application dates
 * whose obligations the answers leave unmet. The role string decides which information duties
 * apply, and any role other than the two named here gets none. list_applicable_deadlines compares
 * each fixed date with the caller's time and joins the matching texts into one notice.
 */
#include "compliance/guided/deadlines.h"

#include <algorithm>

namespace velmora {

namespace {

// Compared exactly, so any other spelling or case counts as a role with no information duty.
constexpr std::string_view provider_role = "Fornitore";
constexpr std::string_view deployer_role = "Utilizzatore";

// Section C without the intimate-content ban, which applies from a date of its own.
constexpr std::array<std::string_view, 8> dated_prohibited_practice_keys{
    "harmful_manipulation", "exploit_vulnerability", "social_scoring",     "crime_prediction",
    "face_scraping",        "emotion_work_school",   "protected_biometric", "realtime_biometric"};

// Section D without regulated_product.
constexpr std::array<std::string_view, 9> annex_iii_keys{
    "high_biometric", "high_infrastructure", "high_education", "high_employment", "high_services",
    "high_law",       "high_migration",      "high_justice",   "profiles_people"};

// A single one of these not answered YES is enough to make the high-risk deadline entries apply.
constexpr std::array<std::string_view, 7> high_risk_control_keys{
    "control_risk",  "control_data",     "control_docs",    "control_logs",
    "control_human", "control_security", "control_incident"};

// Unanswered keys count as not YES, so an empty answer set returns true for any non-empty key
// list.
template <std::size_t N>
bool any_not_yes(AnswersView answers, const std::array<std::string_view, N>& keys)
{
    return std::any_of(keys.begin(), keys.end(), [&](std::string_view key) { return !answers.yes(key); });
}

// Public-interest text counts only when the full exemption (text, review and editorial
// responsibility) does not hold.
bool deployer_duty(AnswersView answers)
{
    return answers.yes("emotion_biometric_notice") || answers.yes("deepfake") ||
           (answers.yes("public_interest_text") && !public_interest_exemption_applies(answers));
}

// Differs from transparency_duty_applies for the provider: a generative system already on
// the market before 02/08/2026 is bound to marking only from 02/12/2026.
bool information_duty_for_deadline(AnswersView answers, std::string_view role)
{
    if (role == provider_role) {
        // A preexisting generative system does not count here; its marking is covered by the
        // separate 02/12/2026 entry.
        return answers.yes("chatbot") ||
               (answers.yes("generated_content") && !answers.yes("preexisting_generated_system"));
    }
    if (role == deployer_role) return deployer_duty(answers);
    return false;
}

}  // namespace

bool transparency_duty_applies(AnswersView answers, std::string_view role)
{
    // Unlike the deadline variant, generated_content counts here even for a preexisting system.
    if (role == provider_role) return answers.yes("chatbot") || answers.yes("generated_content");
    if (role == deployer_role) return deployer_duty(answers);
    return false;
}

bool public_interest_exemption_applies(AnswersView answers)
{
    return answers.yes("public_interest_text") && answers.yes("public_interest_review") &&
           answers.yes("editorial_responsibility");
}

bool has_disclosure_control(AnswersView answers) { return answers.yes("control_disclosure"); }

// The cursor is advanced past every row examined, including the one returned, so repeated calls
// yield each missing row once. A cursor at or past the end returns nullptr at once.
const Question* next_missing_entry(std::span<const Question* const> rows, std::size_t& cursor,
                                   AnswersView answers)
{
    while (cursor < rows.size()) {
        const Question* row = rows[cursor++];
        if (!answers.yes(row->key)) return row;
    }
    return nullptr;
}

std::vector<const Question*> missing_entries(std::span<const Question* const> rows, AnswersView answers)
{
    std::vector<const Question*> missing;
    std::size_t cursor = 0;
    while (const Question* row = next_missing_entry(rows, cursor, answers)) missing.push_back(row);
    return missing;
}

std::optional<std::string> list_applicable_deadlines(AnswersView answers, std::string_view role,
                                                     std::uint64_t now)
{
    // Nothing is listed for a system that is not AI or not on the EU market, whatever the date.
    if (!answers.yes("is_ai") || !answers.yes("eu_market")) return std::nullopt;

    // now is compared unchanged with each date's UTC seconds, so at exactly 1754092800 the GPAI
    // date already counts as passed.
    const auto passed = [now](std::uint64_t date) { return date_has_passed(date, now); };
    const bool high_risk_control_missing = any_not_yes(answers, high_risk_control_keys);

    struct Entry {
        bool applies;
        std::string_view text;
    };
    // Each entry needs both a passed date and an unmet obligation; the notice lists applying
    // entries in this array order.
    const std::array<Entry, 8> entries{{
        {passed(applies_from_2025_02_02) && any_yes(answers, dated_prohibited_practice_keys),
         "pratiche vietate, applicabili dal 02/02/2025"},
        {passed(applies_from_2026_12_02) && answers.yes("non_consensual_intimate_content"),
         "divieto relativo a contenuti intimi non consensuali o materiale di abuso sessuale su minori, "
         "applicabile dal 02/12/2026"},
        {passed(applies_from_2025_02_02) && !answers.yes("control_literacy"),
         "misure per sviluppare una conoscenza sufficiente dell'intelligenza artificiale, applicabili "
         "dal 02/02/2025"},
        {passed(applies_from_2025_08_02) && answers.yes("gpai_provider"),
         "obblighi GPAI, applicabili dal 02/08/2025"},
        {passed(applies_from_2026_08_02) &&
             (!answers.yes("control_inventory") ||
              (information_duty_for_deadline(answers, role) && !answers.yes("control_disclosure"))),
         "obblighi generali o di informazione, applicabili dal 02/08/2026"},
        {role == provider_role && passed(applies_from_2026_12_02) && answers.yes("generated_content") &&
             answers.yes("preexisting_generated_system") && !has_disclosure_control(answers),
         "obbligo di marcatura per il sistema generativo già esistente, applicabile dal 02/12/2026"},
        {passed(applies_from_2027_12_02) && any_yes(answers, annex_iii_keys) && high_risk_control_missing,
         "obblighi ad alto rischio dell'Allegato III, applicabili dal 02/12/2027"},
        {passed(applies_from_2028_08_02) && answers.yes("regulated_product") && high_risk_control_missing,
         "obblighi per prodotti regolati ad alto rischio, applicabili dal 02/08/2028"},
    }};

    // With only the literacy and GPAI entries applying, the result is the prefix, "misure per ...
    // dal 02/02/2025; obblighi GPAI, applicabili dal 02/08/2025", then ". Verificare prima di
    // procedere."
    std::string joined;
    for (const auto& entry : entries) {
        if (!entry.applies) continue;
        if (!joined.empty()) joined += "; ";
        joined += entry.text;
    }
    if (joined.empty()) return std::nullopt;
    return "AVVISO INTERNO: POTENZIALE NON CONFORMITÀ — " + joined + ". Verificare prima di procedere.";
}

}  // namespace velmora
