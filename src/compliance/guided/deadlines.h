#pragma once

// Answer predicates shared by the engine, the report and the evidence folder, and the
// notice of obligations that already apply and that the answers show as unmet.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/guided/answers_view.h"
#include "compliance/guided/question_catalogue.h"

namespace velmora {

// Dates of application, first second (UTC) of the day.
inline constexpr std::uint64_t applies_from_2025_02_02 = 1738454400;  // prohibited practices, AI literacy
inline constexpr std::uint64_t applies_from_2025_08_02 = 1754092800;  // GPAI models
inline constexpr std::uint64_t applies_from_2026_08_02 = 1785628800;  // general and information duties
inline constexpr std::uint64_t applies_from_2026_12_02 = 1796169600;  // intimate content, marking of old systems
inline constexpr std::uint64_t applies_from_2027_12_02 = 1827705600;  // high risk, Annex III
inline constexpr std::uint64_t applies_from_2028_08_02 = 1848787200;  // high risk, regulated products

struct ApplicationDate {
    std::string_view text;  // dd/mm/yyyy
    std::uint64_t unix_seconds;
};

inline constexpr std::array<ApplicationDate, 6> application_dates{{
    {"02/02/2025", applies_from_2025_02_02},
    {"02/08/2025", applies_from_2025_08_02},
    {"02/08/2026", applies_from_2026_08_02},
    {"02/12/2026", applies_from_2026_12_02},
    {"02/12/2027", applies_from_2027_12_02},
    {"02/08/2028", applies_from_2028_08_02},
}};

// A date has passed from its first second on.
constexpr bool date_has_passed(std::uint64_t date, std::uint64_t now) { return now >= date; }

// Article-50 information duties for this role ("Fornitore", "Utilizzatore"; other roles none).
bool transparency_duty_applies(AnswersView answers, std::string_view role);

// Public-interest text with substantial human review and editorial responsibility.
bool public_interest_exemption_applies(AnswersView answers);

// control_disclosure answered YES.
bool has_disclosure_control(AnswersView answers);

// Starting at rows[cursor], the next row whose key is not answered YES; cursor is left
// just past it. nullptr when none is left.
const Question* next_missing_entry(std::span<const Question* const> rows, std::size_t& cursor,
                                   AnswersView answers);

// Every row not answered YES, in the given order.
std::vector<const Question*> missing_entries(std::span<const Question* const> rows,
                                             AnswersView answers);

// The notice of passed dates whose obligations the answers show as unmet, or nothing.
std::optional<std::string> list_applicable_deadlines(AnswersView answers, std::string_view role,
                                                     std::uint64_t now);

}  // namespace velmora
