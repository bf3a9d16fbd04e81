/*
 * Tests the plain-text report. Seconds are formatted as a UTC civil date and time, checked on
 * chosen edge cases and then against std::chrono across millions of days. Two whole reports are
 * compared with golden fixture files. Three answer sets check the layout: fixed line positions,
 * headings each after one blank line, and the size of the answers section. A last test checks that
 * the sources block lists each link address in order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compliance/exports/links.h"
#include "compliance/guided/report_text.h"
#include "support/answer_sets.h"

namespace velmora {
namespace {

using testing::answers_with;

// The fixture is read in binary, so line endings are compared byte for byte. A missing file fails
// the EXPECT and returns an empty string, which then also fails the golden comparison.
std::string read_fixture(const std::string& name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text is split on '\n' only and empty pieces are kept: "a\n\nb" gives {"a", "", "b"}, a
// trailing newline gives a final empty element, and empty text gives one empty line. When find
// returns npos, substr takes the rest of the text.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// The report uses a fixed identifier and use, and it gets the evaluation of these answers for this
// same role.
std::string report_for(const Answers& answers, std::string_view role, std::uint64_t created_at)
{
    return build_report_text({"VEU-1-0001", "Uso", role, created_at}, answers, evaluate_answers(answers, role));
}

TEST(ReportDatetime, CivilDateAndTime)
{
    // The cases cover zero seconds, the last second of a day (86399) and the next day (86400),
    // 2000 as a leap year, 2100 as a non-leap year, and a five-digit year printed in full.
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "01/01/1970 00:00 UTC"},
        {1785628800, "02/08/2026 00:00 UTC"},
        {1785628800 + 11 * 3600 + 10 * 60 + 45, "02/08/2026 11:10 UTC"},
        {1785628800 + 86399, "02/08/2026 23:59 UTC"},
        {1785628800 + 86400, "03/08/2026 00:00 UTC"},
        {946598400, "31/12/1999 00:00 UTC"},
        {951782400, "29/02/2000 00:00 UTC"},
        {1835395200 + 3600 * 13 + 60 * 7, "29/02/2028 13:07 UTC"},
        {4107542400 - 1, "28/02/2100 23:59 UTC"},  // 2100 is no leap year
        {4107542400, "01/03/2100 00:00 UTC"},
        {253402300800, "01/01/10000 00:00 UTC"},  // year beyond four digits
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(format_report_datetime(seconds), text) << seconds;
}

TEST(ReportDatetime, AgreesWithTheStandardCalendar)
{
    using namespace std::chrono;
    // Stepping by 997 days, a prime, makes the samples drift across every day of the month and
    // every month. The loop spans about 8200 years and compares each sample with std::chrono's
    // year_month_day. Only midnights are sampled, so the time is always 00:00.
    for (std::int64_t day = 0; day < 3000000; day += 997) {
        const year_month_day date{sys_days{days{day}}};
        char expected[32];
        std::snprintf(expected, sizeof expected, "%02u/%02u/%04d 00:00 UTC", unsigned(date.day()),
                      unsigned(date.month()), int(date.year()));
        ASSERT_EQ(format_report_datetime(static_cast<std::uint64_t>(day) * 86400), expected) << day;
    }
    // The largest time still gives a date rather than a wrapped year.
    EXPECT_EQ(format_report_datetime(UINT64_MAX), "09/11/584554051223 07:00 UTC");
}

TEST(ReportText, GoldenNotApplicable)
{
    // Only eu_market is answered YES.
    const Answers answers = answers_with({"eu_market"});
    const std::string role = "Rappresentante autorizzato";
    const std::string report = build_report_text({"VEU-1785628800-0001", "Assistente clienti", role, 1785628800},
                                                 answers, evaluate_answers(answers, role));
    EXPECT_EQ(report, read_fixture("report_not_applicable.txt"));
}

TEST(ReportText, GoldenApplicableWithMissingControlsProhibitedPracticeAndGpai)
{
    const Answers answers =
        answers_with({"is_ai", "eu_market", "social_scoring", "gpai_provider", "high_employment", "chatbot",
                      "generated_content", "public_interest_text", "public_interest_review",
                      "editorial_responsibility", "control_literacy", "control_risk", "control_docs"});
    // created_at has a time of day, so the golden header shows a time other than midnight.
    const std::uint64_t created_at = 1827705600 + 11 * 3600 + 10 * 60 + 45;
    const std::string report = build_report_text({"VEU-1827745845-0012", "Selezione del personale", "Fornitore", created_at},
                                                 answers, evaluate_answers(answers, "Fornitore"));
    EXPECT_EQ(report, read_fixture("report_applicable.txt"));
}

TEST(ReportText, LayoutHoldsForEveryKindOfCheck)
{
    const std::vector<std::string> headings = {
        "1. DATI DEL CONTROLLO",          "2. RISULTATO",
        "3. APPLICABILITÀ",               "4. REGOLE E CONTROLLI DA RISPETTARE",
        "5. RISPOSTE ALLE 40 DOMANDE",    "6. COSA MANCA",
        "7. DOCUMENTI E PROVE DA CONSERVARE", "8. COSA FARE",
        "9. CONCLUSIONE",                 "10. DATI DEL REPORT E FONTI"};
    struct Case {
        const char* name;
        Answers answers;
        std::string_view role;
        std::size_t section_5_lines;
        std::string_view deadline_line;
        std::string_view conclusion_start;
    };
    // section_5_lines counts the lines between heading 5 and the blank line before heading 6: 2
    // with no answers, 40 otherwise. The role with '|' and '—' checks that the role text passes
    // through unchanged.
    const Case cases[] = {
        {"empty answers", {}, "Da definire", 2,
         "Avviso scadenze: Non valutabile finché l'applicabilità dell'AI Act non è confermata.",
         "APPLICABILITÀ DA VERIFICARE: "},
        {"basic controls in place", answers_with({"is_ai", "eu_market", "control_literacy", "control_inventory"}),
         "Importatore", 40, "Avviso scadenze: Nessun termine già applicabile risulta violato dalle risposte.",
         "RISULTATO SÌ: "},
        {"everything YES", testing::all_yes(), "ruolo | con — segni", 40,
         "Avviso scadenze: AVVISO INTERNO: POTENZIALE NON CONFORMITÀ — pratiche vietate, applicabili dal "
         "02/02/2025; obblighi GPAI, applicabili dal 02/08/2025. Verificare prima di procedere.",
         "RISULTATO NO: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = report_for(c.answers, c.role, 1785628800);
        ASSERT_FALSE(report.empty());
        // The report has no carriage returns and no trailing newline.
        EXPECT_EQ(report.find('\r'), std::string::npos);
        EXPECT_NE(report.back(), '\n');

        const auto lines = split_lines(report);
        EXPECT_EQ(lines.front(), "VELMORA EU — REPORT COMPLETO DEL CONTROLLO AI ACT");
        EXPECT_EQ(lines.back(), "Quintavo");
        EXPECT_EQ(lines[5], "Ruolo rispetto al sistema: " + std::string(c.role));
        EXPECT_EQ(lines[14], c.deadline_line);
        EXPECT_EQ(lines[19], "Ruolo indicato: " + std::string(c.role));

        // Each heading alone on its line after exactly one blank line; no other blank runs.
        std::vector<std::size_t> at;
        for (const auto& heading : headings) {
            const auto it = std::find(lines.begin(), lines.end(), heading);
            ASSERT_NE(it, lines.end()) << heading;
            at.push_back(static_cast<std::size_t>(it - lines.begin()));
            EXPECT_EQ(lines[at.back() - 1], "");
            EXPECT_NE(lines[at.back() - 2], "");
        }
        EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
        // No two consecutive lines are empty anywhere in the report.
        for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_FALSE(lines[i].empty() && lines[i - 1].empty()) << i;

        EXPECT_EQ(at[5] - at[4] - 2, c.section_5_lines);
        // rfind(prefix, 0) == 0 checks that the first line after heading 9 starts with the
        // expected verdict.
        EXPECT_EQ(lines[at[8] + 1].rfind(c.conclusion_start, 0), 0u) << lines[at[8] + 1];
    }
}

TEST(ReportText, SourcesAreTheLinkAddresses)
{
    const std::pair<std::string_view, std::string_view> sources[] = {
        {"Testo ufficiale: ", "ai-act"},
        {"Calendario ufficiale della Commissione europea: ", "calendar"},
        {"Linee guida della Commissione europea sull'articolo 50: ", "transparency"},
        {"Compliance Checker ufficiale: ", "checker"},
        {"Risorse ufficiali AI Act: ", "resources"},
        {"Code of Practice e adesione volontaria: ", "code-signing"},
        {"Digital Omnibus sull'IA — Regolamento (UE) 2026/1744: ", "omnibus"},
    };
    // The sources follow the verified line in this exact order, each one its label followed by
    // link_address of its key.
    const auto lines = split_lines(report_for({}, "Fornitore", 0));
    const auto first = std::find(lines.begin(), lines.end(), "Fonti verificate: 26/07/2026");
    ASSERT_NE(first, lines.end());
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        // A non-empty address keeps a line holding only the label from passing.
        ASSERT_FALSE(link_address(sources[i].second).empty());
        EXPECT_EQ(first[static_cast<std::ptrdiff_t>(i) + 1],
                  std::string(sources[i].first) + std::string(link_address(sources[i].second)));
    }
}

}  // namespace
}  // namespace velmora
