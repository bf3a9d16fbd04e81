#pragma once

// The handlers of the guided check: from the intro form through the 40 questions to the
// saved check. Each takes the window the shell obtained from its weak reference (null
// when the window is gone) and, where it needs it, the Session it holds.

#include <cstdint>

#include "compliance/register/session.h"
#include "compliance/window/window.h"

namespace velmora {

// begin_questions: requires an intended use and a role, then shows the questions.
// Never touches the Session.
void start_guided_check(Window* window);

// answer (true for SÌ): records the answer to the question shown and moves on.
void answer_question(Window* window, Session& session, bool yes);

// go_back: one question back, never before question 1.
void previous_question(Window* window, Session& session);

// edit_answers: hides the report; answers, question and current report stay.
void correct_answers(Window* window);

// restart_check: forgets the check in progress. The Session is cleared even when the
// window is gone; the register is never touched.
void reset_guided_check(Window* window, Session& session);

// finish_check: refuses an incomplete or contradictory check, otherwise evaluates it,
// appends the Assessment (and a Project for a new intended use), saves the register
// and shows the report. `now` is the time of the check in Unix seconds.
void compute_and_save(Window* window, Session& session);
void compute_and_save(Window* window, Session& session, std::uint64_t now);

}  // namespace velmora
