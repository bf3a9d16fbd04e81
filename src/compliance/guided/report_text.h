#pragma once

// The ten-section report of a finished guided check. Written once when the check is
// saved; exports, the print page and the evidence folder read it back by its layout.

#include <cstdint>
#include <string>
#include <string_view>

#include "compliance/guided/answers_view.h"
#include "compliance/guided/assessment_engine.h"

namespace velmora {

inline constexpr std::string_view application_version = "1.00.02";
inline constexpr std::string_view regulation_text =
    "Regolamento (UE) 2024/1689, modificato dal Regolamento (UE) 2026/1744";
inline constexpr std::string_view sources_checked_on = "26/07/2026";

// "dd/mm/yyyy hh:mm UTC"; seconds are dropped.
std::string format_report_datetime(std::uint64_t unix_seconds);

struct ReportInput {
    std::string_view assessment_id;
    std::string_view intended_use;  // already trimmed
    std::string_view role;          // as chosen, unchanged
    std::uint64_t created_at = 0;   // Unix seconds, UTC
};

// The whole report, lines separated by a line feed, no final line feed. The sources
// section takes its addresses from link_address().
std::string build_report_text(const ReportInput& input, AnswersView answers,
                              const AssessmentOutcome& outcome);

}  // namespace velmora
