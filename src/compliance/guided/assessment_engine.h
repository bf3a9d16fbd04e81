#pragma once

// From a complete set of answers to the outcome of a guided check: consistency,
// profile, classification, required and missing controls, coverage, result, actions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/guided/answers_view.h"
#include "compliance/guided/question_catalogue.h"

namespace velmora {

inline constexpr std::array<std::string_view, 9> prohibited_practice_keys{
    "harmful_manipulation", "exploit_vulnerability", "social_scoring",
    "crime_prediction",     "face_scraping",         "emotion_work_school",
    "protected_biometric",  "realtime_biometric",    "non_consensual_intimate_content"};

inline constexpr std::array<std::string_view, 10> high_risk_keys{
    "regulated_product", "high_biometric", "high_infrastructure", "high_education",
    "high_employment",   "high_services",  "high_law",            "high_migration",
    "high_justice",      "profiles_people"};

inline constexpr std::array<std::string_view, 8> annex_iii_area_keys{
    "high_biometric", "high_infrastructure", "high_education", "high_employment",
    "high_services",  "high_law",            "high_migration", "high_justice"};

inline constexpr std::array<std::string_view, 5> transparency_indicator_keys{
    "chatbot", "generated_content", "emotion_biometric_notice", "deepfake",
    "public_interest_text"};

// The six situation codes (stored as an Assessment's classification).
namespace classification {
inline constexpr std::string_view applicability_unconfirmed = "APPLICABILITÀ DA VERIFICARE";
inline constexpr std::string_view prohibited_practice = "POTENZIALE PRATICA VIETATA";
inline constexpr std::string_view gpai_provider = "FORNITORE DI MODELLO GPAI — VERIFICA CAPO V";
inline constexpr std::string_view high_risk = "POTENZIALE ALTO RISCHIO";
inline constexpr std::string_view transparency = "OBBLIGHI DI TRASPARENZA POTENZIALI";
inline constexpr std::string_view minimal_risk = "RISCHIO MINIMO O LIMITATO";
}  // namespace classification

struct AnswerProfile {
    bool applicable = false;              // is_ai and eu_market YES
    bool prohibited_indicator = false;    // any prohibited practice YES
    bool gpai = false;                    // gpai_provider YES
    bool high_risk_profile = false;       // any high-risk key YES
    bool transparency_indicator = false;  // any article-50 indicator YES

    bool operator==(const AnswerProfile&) const = default;
};

struct ConsistencyFailure {
    std::string message;         // lower-case sentence ending with a full stop
    std::size_t question_index;  // catalogue position of the question to correct

    bool operator==(const ConsistencyFailure&) const = default;
};

// Nothing when the answers are consistent, else the first contradiction found.
std::optional<ConsistencyFailure> check_answer_consistency(AnswersView answers);

AnswerProfile derive_answer_profile(AnswersView answers);

// One of the six codes of namespace classification.
std::string_view classify_answers(const AnswerProfile& profile);

// Display label of a code; any other text is returned unchanged.
std::string classification_label(std::string_view code);

struct AssessmentOutcome {
    AnswerProfile profile;
    std::string classification;
    bool transparency_duty = false;
    bool public_interest_exemption = false;
    std::vector<const Question*> required_controls;  // rows of question_catalogue
    std::vector<const Question*> missing_controls;
    std::uint8_t coverage_percent = 0;
    bool operational_yes = false;
};

AssessmentOutcome evaluate_answers(AnswersView answers, std::string_view role);

// The action lines, in order; never empty.
std::vector<std::string> assessment_actions(AnswersView answers, const AssessmentOutcome& outcome);

}  // namespace velmora
