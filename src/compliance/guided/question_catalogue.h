#pragma once

// The 40 questions of the guided check, their plain-language help, and the writer of
// the question properties of the window.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "compliance/register/session.h"
#include "compliance/window/window.h"

namespace velmora {

struct Question {
    std::string_view key;      // answer key, unique
    std::string_view section;  // section title, e.g. "A. Applicabilità"
    std::string_view text;     // the question as shown
    std::string_view article;  // legal reference
    bool is_control;           // a YES means a control is in place
    bool high_risk_only;       // required only for a high-risk profile
    bool transparency_only;    // required only when an information duty applies
};

inline constexpr std::size_t question_count = 40;

// In the order asked; the position is the Session's current_question.
extern const std::array<Question, question_count> question_catalogue;

// Position of the row with this key, or nothing for an unknown key.
std::optional<std::size_t> question_index(std::string_view key);

struct QuestionHelp {
    std::string_view key;
    std::string_view text;
};

// One help text per catalogue key, in catalogue order.
extern const std::array<QuestionHelp, question_count> question_help_texts;

// Shown for a key that has no help text of its own.
inline constexpr std::string_view general_question_hint =
    "Rispondi in base al funzionamento reale e ai documenti disponibili.";

// The help text of a key, or the general hint.
std::string_view question_help_text(std::string_view key);

// Writes the question properties for the Session's current question (clamped to the
// last one) and its recorded answer. The only writer of those properties.
void show_current_question(Window& window, const Session& session);

}  // namespace velmora
