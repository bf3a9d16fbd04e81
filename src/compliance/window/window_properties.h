/*
 * Holds the window's surface as X-macro lists: a user defines X, O or C as a macro of its own and
 * expands the list to get one piece of code per entry, so one edit here keeps every side in step.
 * window.h turns each X entry into a pure virtual getter and setter and each C entry into an on_
 * method taking a std::function. The OUTCOMES list picks out three String properties whose writes
 * count even when the text repeats. saved_report_note sits outside the macros so that the
 * report_note default and the code that shows a saved check use one text.
 */
#pragma once

// The one list of the window's properties and callbacks. The abstract Window, the
// test fake and the Qt side are generated from it or checked against it.
//
// X(name, type, default): type is one of Int, Bool, String, Length (see window.h).
// C(name, arguments): arguments is a parenthesised parameter list.

#include <string_view>

namespace velmora {
// The report panel's note while the finished check is saved.
inline constexpr std::string_view saved_report_note =
    "Il controllo è salvato. Puoi esportare una copia del report, correggere le risposte oppure terminare "
    "questo controllo e iniziarne uno nuovo.";
}  // namespace velmora

#define VELMORA_WINDOW_PROPERTIES(X)                                  \
    /* navigation and window-wide state */                            \
    X(current_page, Int, 0)                                           \
    X(content_width, Length, 0.0f)                                    \
    X(status_text, String, "")                                        \
    X(saved_notice_visible, Bool, false)                              \
    X(saved_notice_text, String, "")                                  \
    /* overview of the register */                                    \
    X(project_count, Int, 0)                                          \
    X(assessment_count, Int, 0)                                       \
    X(event_count, Int, 0)                                            \
    X(blocked_count, Int, 0)                                          \
    X(last_check_text, String, "Nessun controllo eseguito.")          \
    X(deadline_text, String, "")                                      \
    X(deadline_passed, Bool, false)                                   \
    X(assessments_text, String, "")                                   \
    X(events_text, String, "")                                        \
    X(monitoring_active, Bool, false)                                 \
    X(rejected_files_text, String, "Nessun file rifiutato.")          \
    /* guided check */                                                \
    X(intended_use, String, "")                                       \
    X(selected_role, String, "Da definire")                           \
    X(intro_message, String, "")                                      \
    X(check_started, Bool, false)                                     \
    X(question_number, Int, 1)                                        \
    X(question_total, Int, 40)                                        \
    X(question_section, String, "")                                   \
    X(question_article, String, "")                                   \
    X(question_text, String, "")                                      \
    X(question_help, String, "")                                      \
    X(question_answered, Bool, false)                                 \
    X(answer_is_yes, Bool, false)                                     \
    X(report_text, String, "")                                        \
    X(evidence_coverage, Int, 0)                                      \
    X(report_note, String, ::velmora::saved_report_note)              \
    X(evidence_folder, String, "")                                    \
    /* operation check */                                             \
    X(op_system, String, "")                                          \
    X(op_affects_person, Bool, false)                                 \
    X(op_ai_interaction, Bool, false)                                 \
    X(op_public_ai_content, Bool, false)                              \
    X(op_human_oversight, Bool, false)                                \
    X(op_disclosure, Bool, false)                                     \
    X(op_labelled, Bool, false)                                       \
    X(op_verdict, String, "")                                         \
    X(op_result, String, "")                                          \
    /* automatic check */                                             \
    X(inbox_folder, String, "")

// O(name): a property of the list above whose every write is an outcome of its own, to be
// heard also when it repeats the text before. The Qt side raises the root's signal
// name_written() after each write.
#define VELMORA_WINDOW_OUTCOMES(O)                                    \
    O(status_text)                                                    \
    O(saved_notice_text)                                              \
    O(intro_message)

// Each C entry's arguments are pasted straight after void in std::function<void args>, so they
// must be a complete parenthesised parameter list, with () for none; names in it such as page and
// yes are only parameter names of that function type. This header does not declare std::int32_t,
// so the expanding file must include <cstdint>, as window.h does.
#define VELMORA_WINDOW_CALLBACKS(C)                                   \
    C(navigate, (std::int32_t page))                                  \
    C(quit, ())                                                       \
    C(begin_questions, ())                                            \
    C(answer, (bool yes))                                             \
    C(go_back, ())                                                    \
    C(finish_check, ())                                               \
    C(restart_check, ())                                              \
    C(edit_answers, ())                                               \
    C(save_txt, ())                                                   \
    C(save_rtf, ())                                                   \
    C(save_pdf, ())                                                   \
    C(make_evidence_folder, ())                                       \
    C(show_evidence_folder, ())                                       \
    C(get_operation_result, ())                                       \
    C(save_monitoring_report, ())                                     \
    C(switch_automatic_check, ())                                     \
    C(prepare_linking, ())                                            \
    C(save_register, ())                                              \
    C(open_ai_act, ())                                                \
    C(open_calendar, ())                                              \
    C(open_omnibus, ())                                               \
    C(open_transparency, ())                                          \
    C(open_checker, ())                                               \
    C(open_resources, ())                                             \
    C(open_code_signing, ())                                          \
    C(open_feedback, ())                                              \
    C(open_enterprise, ())
