/*
 * Tests refresh_view, which fills a FakeWindow from a Session and the current time in seconds: the
 * deadline countdown, the record counts, the monitoring flag, the newest hundred events and
 * assessments as one line each, the last check, the rejected-files summary and the current
 * question. The cases pin how stored values are shown: blank names as n.d., known verdict and
 * classification codes as Italian phrases, other codes as stored, and line breaks or control
 * characters as U+FFFD. Window fields outside the view are checked to stay as they were.
 */
#include "compliance/window/view_refresh.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "compliance/guided/question_catalogue.h"
#include "support/fake_window.h"

namespace velmora {
namespace {

using testing::FakeWindow;

constexpr std::uint64_t deadline = 1785628800;  // 02/08/2026 00:00:00 UTC
constexpr std::uint64_t day = 86400;
constexpr std::uint64_t some_time = 1765000000;

// Builds an event with only the time, system name, verdict and yes flag set; every other field
// keeps its default.
EventRecord event(std::uint64_t at, std::string system, std::string verdict, bool yes)
{
    EventRecord record;
    record.occurredAt = at;
    record.input.system = std::move(system);
    record.verdict = std::move(verdict);
    record.operationalYes = yes;
    return record;
}

// coverage arrives as int and is narrowed to uint8_t, so callers must keep it within 0 to 255;
// these tests pass 0 to 100.
Assessment assessment(std::uint64_t at, std::string project, std::string classification, bool yes, int coverage)
{
    Assessment record;
    record.createdAt = at;
    record.projectName = std::move(project);
    record.classification = std::move(classification);
    record.operationalYes = yes;
    record.evidenceCoverage = static_cast<std::uint8_t>(coverage);
    return record;
}

// Splits on line feeds. getline adds no empty line for a trailing line feed, so a count of lines
// alone cannot tell whether the text ends with one.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct DeadlineCase {
    const char* instant;
    std::uint64_t now;
    const char* text;
    bool passed;
};

class DeadlineLine : public ::testing::TestWithParam<DeadlineCase> {};

// Before the deadline the remaining seconds are counted in whole days rounded up: 86401 seconds
// left give 2 days, and 1 to 86400 give 1. From the deadline through its last second the line
// reads oggi and passed is set. After that, elapsed days round down, so 3 days less 1 second gives
// 2. At time 0, 1785628800 / 86400 is exactly 20667.
TEST_P(DeadlineLine, CountsDaysAroundTheDeadline)
{
    const DeadlineCase& c = GetParam();
    FakeWindow window;
    refresh_view(window, Session{}, c.now);
    EXPECT_EQ(window.deadline_text_, c.text) << c.instant;
    EXPECT_EQ(window.deadline_passed_, c.passed) << c.instant;
}

INSTANTIATE_TEST_SUITE_P(
    Instants, DeadlineLine,
    ::testing::Values(
        DeadlineCase{"2026-07-31 23:59:59", deadline - day - 1, "SCADENZA AI ACT · 02/08/2026 — 2 giorni rimanenti", false},
        DeadlineCase{"2026-08-01 00:00:00", deadline - day, "SCADENZA AI ACT · 02/08/2026 — 1 giorni rimanenti", false},
        DeadlineCase{"2026-08-01 23:59:59", deadline - 1, "SCADENZA AI ACT · 02/08/2026 — 1 giorni rimanenti", false},
        DeadlineCase{"2026-08-02 00:00:00", deadline, "SCADENZA AI ACT · 02/08/2026 — oggi", true},
        DeadlineCase{"2026-08-02 23:59:59", deadline + day - 1, "SCADENZA AI ACT · 02/08/2026 — oggi", true},
        DeadlineCase{"2026-08-03 00:00:00", deadline + day,
                     "SCADENZA AI ACT · 02/08/2026 — superata da 1 giorni; verifica il profilo applicabile", true},
        DeadlineCase{"2026-08-04 23:59:59", deadline + 3 * day - 1,
                     "SCADENZA AI ACT · 02/08/2026 — superata da 2 giorni; verifica il profilo applicabile", true},
        DeadlineCase{"time 0", 0, "SCADENZA AI ACT · 02/08/2026 — 20667 giorni rimanenti", false}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes an underscore: 2026-08-02 00:00:00 gives 2026_08_02_00_00_00.
        std::string name = info.param.instant;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(ViewRefresh, EmptyRegister)
{
    FakeWindow window;
    // Stale values in every field show that each one is written on every refresh, not only when
    // the register has something to show.
    window.project_count_ = window.assessment_count_ = window.event_count_ = window.blocked_count_ = 9;
    window.monitoring_active_ = true;
    window.last_check_text_ = window.events_text_ = window.assessments_text_ = "vecchio";
    Session session;
    session.rejected_summary = "Nessun file rifiutato.";
    refresh_view(window, session, some_time);

    EXPECT_EQ(window.project_count_, 0);
    EXPECT_EQ(window.assessment_count_, 0);
    EXPECT_EQ(window.event_count_, 0);
    EXPECT_EQ(window.blocked_count_, 0);
    EXPECT_FALSE(window.monitoring_active_);
    EXPECT_EQ(window.last_check_text_, "Nessun controllo eseguito.");
    EXPECT_EQ(window.events_text_, "Nessuna operazione registrata.");
    EXPECT_EQ(window.assessments_text_, "Nessun controllo registrato.");
    EXPECT_EQ(window.rejected_files_text_, "Nessun file rifiutato.");
}

TEST(ViewRefresh, OneRecordOfEachKind)
{
    Session session;
    session.state.projects.push_back({"Chatbot", some_time});
    session.state.events.push_back(event(1765000123, "Assistente clienti", "CONSENTITO", true));
    session.state.assessments.push_back(assessment(1765000456, "Chatbot", "RISCHIO MINIMO O LIMITATO", true, 50));
    session.state.settings.monitoring = true;
    session.rejected_summary = "a.json — JSON non valido";
    FakeWindow window;
    refresh_view(window, session, some_time);

    EXPECT_EQ(window.project_count_, 1);
    EXPECT_EQ(window.assessment_count_, 1);
    EXPECT_EQ(window.event_count_, 1);
    EXPECT_EQ(window.blocked_count_, 0);
    EXPECT_TRUE(window.monitoring_active_);
    // CONSENTITO with a yes flag reads RISULTATO SÌ (Operazione consentita); the assessment's code
    // is shown as a sentence-case phrase and its coverage as a percentage.
    EXPECT_EQ(window.events_text_, "1765000123 | Assistente clienti | RISULTATO SÌ (Operazione consentita)");
    EXPECT_EQ(window.assessments_text_,
              "1765000456 | Chatbot | Rischio minimo o limitato | RISULTATO SÌ | protezioni presenti secondo le risposte 50%");
    // The last check reuses the assessment's classification, result and coverage joined by dashes,
    // without its time or project name.
    EXPECT_EQ(window.last_check_text_,
              "Rischio minimo o limitato — RISULTATO SÌ — protezioni presenti secondo le risposte 50%");
    EXPECT_EQ(window.rejected_files_text_, "a.json — JSON non valido");
}

TEST(ViewRefresh, ListsTheNewestHundredOfMore)
{
    Session session;
    for (std::uint64_t i = 0; i < 101; ++i) {
        // Odd i get BLOCCARE and even i get ATTENZIONE, so i from 0 to 100 yields 50 blocked
        // events; coverage is i itself, from 0 to 100.
        session.state.events.push_back(event(1000 + i, "S" + std::to_string(i), i % 2 ? "BLOCCARE" : "ATTENZIONE", false));
        session.state.assessments.push_back(
            assessment(2000 + i, "P" + std::to_string(i), "POTENZIALE ALTO RISCHIO", false, static_cast<int>(i % 101)));
    }
    FakeWindow window;
    refresh_view(window, session, some_time);

    EXPECT_EQ(window.event_count_, 101);
    EXPECT_EQ(window.assessment_count_, 101);
    EXPECT_EQ(window.blocked_count_, 50);  // counted over all records, not only the listed ones

    const auto events = lines_of(window.events_text_);
    ASSERT_EQ(events.size(), 100u);
    // Newest first: time 1100 is i = 100, an ATTENZIONE shown as da verificare, followed by 1099,
    // which is blocked; time 1000 is the hundred-and-first record and falls off the end. Times
    // rise with insertion order here, so this test cannot tell ordering by time from reversed
    // insertion.
    EXPECT_EQ(events.front(), "1100 | S100 | RISULTATO NO (Operazione da verificare)");
    EXPECT_EQ(events[1], "1099 | S99 | RISULTATO NO (Operazione bloccata)");
    EXPECT_EQ(events.back(), "1001 | S1 | RISULTATO NO (Operazione bloccata)");
    EXPECT_EQ(window.events_text_.back(), ')');  // no line feed after the last line

    const auto assessments = lines_of(window.assessments_text_);
    ASSERT_EQ(assessments.size(), 100u);
    EXPECT_EQ(assessments.front(),
              "2100 | P100 | Possibile rischio alto | RISULTATO NO | protezioni presenti secondo le risposte 100%");
    EXPECT_EQ(assessments.back(),
              "2001 | P1 | Possibile rischio alto | RISULTATO NO | protezioni presenti secondo le risposte 1%");
    // The last check matches the assessment at 2100, which is both the newest and the last one
    // pushed.
    EXPECT_EQ(window.last_check_text_,
              "Possibile rischio alto — RISULTATO NO — protezioni presenti secondo le risposte 100%");
}

struct NameCase {
    const char* label;
    const char* name;
    const char* shown;
};

class ShownName : public ::testing::TestWithParam<NameCase> {};

// Names that are empty or only White_Space, Unicode spaces included, show as n.d.; any other name
// is shown untrimmed, so the spaces around CRM stay.
TEST_P(ShownName, BlankNamesAreNotAvailableOthersAsStored)
{
    const NameCase& c = GetParam();
    Session session;
    session.state.events.push_back(event(7, c.name, "CONSENTITO", true));
    session.state.assessments.push_back(assessment(8, c.name, "RISCHIO MINIMO O LIMITATO", true, 0));
    FakeWindow window;
    refresh_view(window, session, some_time);
    EXPECT_EQ(window.events_text_, std::string("7 | ") + c.shown + " | RISULTATO SÌ (Operazione consentita)");
    EXPECT_EQ(window.assessments_text_, std::string("8 | ") + c.shown +
                                            " | Rischio minimo o limitato | RISULTATO SÌ | protezioni presenti "
                                            "secondo le risposte 0%");
}

// In the last case each of line feed, carriage return, U+2028, U+2029, U+0085, 0x01 and 0x7F
// becomes one U+FFFD, giving six after finto, while the column separator | is kept as it is.
INSTANTIATE_TEST_SUITE_P(Names, ShownName,
                         ::testing::Values(NameCase{"empty", "", "n.d."}, NameCase{"spaces", "   ", "n.d."},
                                           NameCase{"tab_and_line_feed", "\t\n", "n.d."},
                                           // no-break, ideographic, em space
                                           NameCase{"unicode_spaces", "\u00A0\u3000\u2003", "n.d."},
                                           NameCase{"padded_name", "  CRM  ", "  CRM  "},
                                           NameCase{"no_break_space_then_letter", "\u00A0x", "\u00A0x"},
                                           // one line per record, whatever the stored name holds
                                           NameCase{"line_breaks_and_controls", "chat\nfinto\r\u2028\u2029\u0085\x01\x7F|",
                                                    "chat\uFFFDfinto\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD|"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// Codes are matched case-sensitively, so bloccare is neither counted as blocked nor turned into a
// phrase. Unknown verdicts appear in parentheses and unknown classifications take the place of the
// phrase, with their line feed replaced. Event 2 is listed before event 1 as the newer.
TEST(ViewRefresh, UnknownVerdictsAndClassificationsShownAsStored)
{
    Session session;
    session.state.events.push_back(event(1, "A", "bloccare", false));
    session.state.events.push_back(event(2, "B", "SOSPESO\nRIGA", false));
    session.state.assessments.push_back(assessment(3, "P", "CODICE\nFUTURO", true, 7));
    FakeWindow window;
    refresh_view(window, session, some_time);

    EXPECT_EQ(window.blocked_count_, 0);
    EXPECT_EQ(window.events_text_, "2 | B | RISULTATO NO (SOSPESO\uFFFDRIGA)\n1 | A | RISULTATO NO (bloccare)");
    EXPECT_EQ(window.assessments_text_,
              "3 | P | CODICE\uFFFDFUTURO | RISULTATO SÌ | protezioni presenti secondo le risposte 7%");
    EXPECT_EQ(window.last_check_text_, "CODICE\uFFFDFUTURO — RISULTATO SÌ — protezioni presenti secondo le risposte 7%");
}

// current_question is zero-based, so index 5 shows as question 6 of 40, and its answer is looked
// up by the question's key. The other window fields are preset to show that refresh_view leaves
// them alone.
TEST(ViewRefresh, ShowsTheCurrentQuestionAndLeavesTheRestAlone)
{
    Session session;
    session.current_question = 5;
    session.current_answers[std::string(question_catalogue[5].key)] = true;
    FakeWindow window;
    window.status_text_ = "stato";
    window.intro_message_ = "intro";
    window.check_started_ = true;
    window.report_text_ = "report";
    window.evidence_coverage_ = 42;
    window.saved_notice_visible_ = true;
    window.current_page_ = 4;
    window.inbox_folder_ = "/inbox";
    window.op_result_ = "esito";
    refresh_view(window, session, some_time);

    EXPECT_EQ(window.question_number_, 6);
    EXPECT_EQ(window.question_total_, 40);
    EXPECT_EQ(window.question_text_, question_catalogue[5].text);
    EXPECT_TRUE(window.question_answered_);
    EXPECT_TRUE(window.answer_is_yes_);

    EXPECT_EQ(window.status_text_, "stato");
    EXPECT_EQ(window.intro_message_, "intro");
    EXPECT_TRUE(window.check_started_);
    EXPECT_EQ(window.report_text_, "report");
    EXPECT_EQ(window.evidence_coverage_, 42);
    EXPECT_TRUE(window.saved_notice_visible_);
    EXPECT_EQ(window.current_page_, 4);
    EXPECT_EQ(window.inbox_folder_, "/inbox");
    EXPECT_EQ(window.op_result_, "esito");
}

}  // namespace
}  // namespace velmora
