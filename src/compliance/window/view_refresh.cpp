/*
 * Builds what the main window shows from a Session: the register's counts, the deadline line, the
 * latest check, the newest operations and checks, the rejected-files summary and the report note,
 * each handed to a Window setter. The helpers compose Italian text from the records and pass every
 * stored text through one_line, so no record can break its line of a list. The two-argument
 * refresh_view reads the clock and hands it to the three-argument one, which does all the writing
 * in a fixed order, question properties first.
 */
#include "compliance/window/view_refresh.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "compliance/guided/assessment_engine.h"
#include "compliance/guided/question_catalogue.h"
#include "compliance/register/register_file.h"
#include "compliance/text_trim.h"
#include "compliance/unicode_text.h"

namespace velmora {

namespace {

constexpr std::uint64_t deadline = 1785628800;  // 02/08/2026 00:00:00 UTC
constexpr std::uint64_t seconds_per_day = 86400;
constexpr std::size_t listed_records = 100;

std::string deadline_text(std::uint64_t now)
{
    const std::string head = "SCADENZA AI ACT · 02/08/2026 — ";
    if (now < deadline) {
        // Days left round up, so a part day counts as a whole one: 1 second before the deadline
        // gives (1 + 86399) / 86400 = 1 day, and 86401 seconds before gives 2.
        const std::uint64_t days = (deadline - now + seconds_per_day - 1) / seconds_per_day;
        return head + std::to_string(days) + " giorni rimanenti";
    }
    // The first 86400 seconds from the deadline on read "oggi"; after that the count rounds down,
    // so 86400 seconds past gives 1 day and 172799 seconds past still gives 1.
    if (now < deadline + seconds_per_day) return head + "oggi";
    const std::uint64_t days = (now - deadline) / seconds_per_day;
    return head + "superata da " + std::to_string(days) + " giorni; verifica il profilo applicabile";
}

std::string_view yes_no(bool yes) { return yes ? "SÌ" : "NO"; }

// A blank name (only Unicode white space) is shown as "n.d."; any other as stored, but on
// the one line of its record.
std::string shown_name(const std::string& name)
{
    // The trim only decides whether the name is blank; a name that is not blank is shown
    // untrimmed.
    return trim_white_space(name).empty() ? std::string("n.d.") : one_line(name);
}

std::string_view verdict_text(const std::string& verdict)
{
    if (verdict == "CONSENTITO") return "Operazione consentita";
    if (verdict == "ATTENZIONE") return "Operazione da verificare";
    if (verdict == "BLOCCARE") return "Operazione bloccata";
    // Any other verdict is shown as stored; the returned view points into the caller's string,
    // which must outlive it.
    return verdict;
}

std::string coverage_text(const Assessment& assessment)
{
    return "protezioni presenti secondo le risposte " + std::to_string(assessment.evidenceCoverage) + "%";
}

std::string last_check_text(const std::vector<Assessment>& assessments)
{
    if (assessments.empty()) return "Nessun controllo eseguito.";
    // The last element of the vector is taken as the latest check.
    const Assessment& last = assessments.back();
    std::string text = one_line(classification_label(last.classification));
    text += " — RISULTATO ";
    text += yes_no(last.operationalYes);
    text += " — ";
    text += coverage_text(last);
    return text;
}

// The newest records first, at most 100 lines, one line feed between lines.
template <class Record, class Line>
std::string newest_lines(const std::vector<Record>& records, std::string_view none, Line line)
{
    if (records.empty()) return std::string(none);
    std::string text;
    const std::size_t count = std::min(records.size(), listed_records);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += '\n';
        // Walks from the back: with 150 records, i runs from 0 to 99 and picks indices 149 down to
        // 50, so the 50 at the front are left out.
        line(text, records[records.size() - 1 - i]);
    }
    return text;
}

std::string events_text(const std::vector<EventRecord>& events)
{
    return newest_lines(events, "Nessuna operazione registrata.", [](std::string& text, const EventRecord& event) {
        text += std::to_string(event.occurredAt);
        text += " | ";
        text += shown_name(event.input.system);
        text += " | RISULTATO ";
        text += yes_no(event.operationalYes);
        text += " (";
        text += one_line(verdict_text(event.verdict));
        text += ')';
    });
}

std::string assessments_text(const std::vector<Assessment>& assessments)
{
    return newest_lines(assessments, "Nessun controllo registrato.", [](std::string& text, const Assessment& assessment) {
        text += std::to_string(assessment.createdAt);
        text += " | ";
        text += shown_name(assessment.projectName);
        text += " | ";
        text += one_line(classification_label(assessment.classification));
        text += " | RISULTATO ";
        text += yes_no(assessment.operationalYes);
        text += " | ";
        text += coverage_text(assessment);
    });
}

// The window's counts are 32-bit; the size is narrowed by a plain cast.
wintype::Int count_of(std::size_t n) { return static_cast<wintype::Int>(n); }

// The report panel's note: the finished check is saved, or why it is not and what then.
std::string report_note(const Session& session)
{
    // No unsaved entry, or one that is not about a finished check, gives the shared saved note,
    // the same text as the property's default.
    if (!session.unsaved || !session.unsaved->finished_check) return std::string(saved_report_note);
    return "Il controllo non è salvato: " + full_stop(session.unsaved->why) +
           " Il report resta in questa finestra e puoi esportarne una copia. Rimedia alla causa senza chiudere "
           "Velmora EU: il prossimo salvataggio che riesce, di qualsiasi modifica, scrive anche questo controllo "
           "nel registro.";
}

}  // namespace

void refresh_view(Window& window, const Session& session) { refresh_view(window, session, now_unix_seconds()); }

void refresh_view(Window& window, const Session& session, std::uint64_t now)
{
    const AppState& state = session.state;
    show_current_question(window, session);
    window.set_project_count(count_of(state.projects.size()));
    window.set_assessment_count(count_of(state.assessments.size()));
    window.set_event_count(count_of(state.events.size()));
    // Counts every event whose verdict is exactly "BLOCCARE", not only the 100 listed.
    window.set_blocked_count(count_of(static_cast<std::size_t>(std::count_if(
        state.events.begin(), state.events.end(), [](const EventRecord& event) { return event.verdict == "BLOCCARE"; }))));
    window.set_monitoring_active(state.settings.monitoring);
    window.set_deadline_text(deadline_text(now));
    // True from the deadline second itself, while the text still reads "oggi" for that day.
    window.set_deadline_passed(now >= deadline);
    window.set_last_check_text(last_check_text(state.assessments));
    window.set_events_text(events_text(state.events));
    window.set_assessments_text(assessments_text(state.assessments));
    window.set_rejected_files_text(session.rejected_summary);
    window.set_report_note(report_note(session));
}

}  // namespace velmora
