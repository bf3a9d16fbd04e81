/*
 * Checks the guided question catalogue and how one question is written to a window. The first test
 * walks all 40 rows for unique keys, key-to-index lookup, section order, non-empty text and
 * article, the control flags, and a help text of each key's own. The second pins chosen rows and
 * help texts word for word. The last two run show_current_question on a fake window and a session,
 * then read back every field it wrote.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compliance/guided/question_catalogue.h"
#include "support/fake_window.h"

namespace velmora {
namespace {

TEST(QuestionCatalogue, WalkIsConsistent)
{
    ASSERT_EQ(question_catalogue.size(), 40u);

    const std::string sections[] = {"A. Applicabilità", "B. Obbligo base",  "C. Pratiche vietate",
                                    "D. Alto rischio",  "E. Controlli",     "F. Trasparenza",
                                    "G. Modelli GPAI"};
    // A duplicate key makes insert return false, and question_index must map every key back to the
    // row it sits on.
    std::set<std::string_view> keys;
    // The index into sections moves on only when a row's section changes, so a skipped section, an
    // out-of-order section or one that comes back later fails the check on the changed row.
    std::size_t section = 0;
    std::vector<int> controls, high_risk_only, transparency_only;
    for (std::size_t i = 0; i < question_catalogue.size(); ++i) {
        const Question& q = question_catalogue[i];
        EXPECT_TRUE(keys.insert(q.key).second) << "duplicate key " << q.key;
        EXPECT_EQ(question_index(q.key), i);
        // Sections are consecutive and follow each other from A to G.
        if (q.section != sections[section]) {
            ++section;
            ASSERT_LT(section, std::size(sections)) << "row " << i + 1;
            EXPECT_EQ(q.section, sections[section]) << "row " << i + 1;
        }
        EXPECT_FALSE(q.text.empty());
        EXPECT_FALSE(q.article.empty());
        // The numbers are 1-based, matching the question number the window shows, so the expected
        // lists at the end read as question numbers rather than indexes.
        const int number = static_cast<int>(i) + 1;
        if (q.is_control) controls.push_back(number);
        if (q.high_risk_only) high_risk_only.push_back(number);
        if (q.transparency_only) transparency_only.push_back(number);
        // A row flagged high-risk-only or transparency-only must also be a control; for example,
        // question 39 is both a control and transparency-only.
        EXPECT_TRUE(q.is_control || !(q.high_risk_only || q.transparency_only)) << q.key;
        // Every key has a help text of its own.
        EXPECT_NE(question_help_text(q.key), general_question_hint) << q.key;
        // question_help_texts must run parallel to the catalogue, with row i holding the help for
        // catalogue row i.
        EXPECT_EQ(question_help_texts[i].key, q.key);
    }
    // Ending on index 6 proves that all seven sections were reached.
    EXPECT_EQ(section, 6u);
    EXPECT_EQ(controls, (std::vector<int>{3, 23, 24, 25, 26, 27, 28, 29, 30, 39}));
    EXPECT_EQ(high_risk_only, (std::vector<int>{23, 24, 25, 26, 27, 28, 30}));
    EXPECT_EQ(transparency_only, (std::vector<int>{39}));
}

TEST(QuestionCatalogue, RowsAndHelpAsShown)
{
    struct Case {
        std::size_t index;
        std::string_view key, section, text, article;
    };
    const Case cases[] = {
        {0, "eu_market", "A. Applicabilità",
         "Il sistema è offerto o usato nell'UE oppure produce effetti su persone nell'UE?", "Art. 2"},
        {11, "non_consensual_intimate_content", "C. Pratiche vietate",
         "Genera o modifica contenuti intimi non consensuali o materiale di abuso sessuale su minori?",
         "Art. 5, modificato dal Reg. (UE) 2026/1744"},
        {12, "regulated_product", "D. Alto rischio",
         "È un prodotto o componente di sicurezza UE soggetto a valutazione di terzi?", "Art. 6(1), Allegato I"},
        {38, "control_disclosure", "F. Trasparenza",
         "Sono presenti le informazioni, le etichette o le marcature richieste per questo utilizzo?",
         "Art. 50(1)-(5)"},
        {39, "gpai_provider", "G. Modelli GPAI",
         "L'organizzazione sviluppa o immette sul mercato un modello GPAI?", "Capo V"},
    };
    for (const auto& c : cases) {
        const Question& q = question_catalogue[c.index];
        EXPECT_EQ(q.key, c.key);
        EXPECT_EQ(q.section, c.section);
        EXPECT_EQ(q.text, c.text);
        EXPECT_EQ(q.article, c.article);
    }
    EXPECT_EQ(question_help_text("chatbot"),
              "Rispondi SÌ quando il sistema svolge uno scambio diretto e reciproco con una persona. Non "
              "comprende i sistemi che lavorano soltanto in background o tra macchine.");
    // A key that is not in the catalogue gets this fallback text, and the empty key gets
    // general_question_hint.
    EXPECT_EQ(question_help_text("unknown_key"),
              "Rispondi in base al funzionamento reale e ai documenti disponibili.");
    EXPECT_EQ(question_help_text(""), general_question_hint);
    EXPECT_EQ(question_index("unknown_key"), std::nullopt);
}

TEST(ShowCurrentQuestion, WritesTheQuestionAtTheCurrentIndex)
{
    struct Case {
        const char* name;
        std::size_t current_question;
        std::unordered_map<std::string, bool> answers;
        int number;
        std::string_view key;
        bool answered, yes;
    };
    // Answered and YES come from current_answers: a key that is missing gives unanswered and NO,
    // and a key that is present gives answered with YES equal to its value. Any index at or past
    // 40, such as 40 or 1000000, shows question 40.
    const Case cases[] = {
        {"first, unanswered", 0, {}, 1, "eu_market", false, false},
        {"answered NO", 1, {{"eu_market", true}, {"is_ai", false}}, 2, "is_ai", true, false},
        {"answered YES", 1, {{"is_ai", true}}, 2, "is_ai", true, true},
        {"last", 39, {{"gpai_provider", true}}, 40, "gpai_provider", true, true},
        {"past the last shows the last", 40, {}, 40, "gpai_provider", false, false},
        {"far past the last", 1000000, {}, 40, "gpai_provider", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeWindow window;
        // The total is set to 0 and the answered and YES flags start true, so the checks prove
        // that show_current_question writes every field and clears stale flags.
        window.set_question_total(0);
        // A previous question that was answered YES: the flags must be rewritten.
        window.set_question_answered(true);
        window.set_answer_is_yes(true);
        Session session;
        session.current_question = c.current_question;
        session.current_answers = c.answers;

        show_current_question(window, session);

        // number is 1-based, so number - 1 gives the catalogue row it should show.
        const Question& q = question_catalogue[static_cast<std::size_t>(c.number - 1)];
        ASSERT_EQ(q.key, c.key);
        EXPECT_EQ(window.question_number(), c.number);
        EXPECT_EQ(window.question_total(), 40);
        EXPECT_EQ(window.question_section(), q.section);
        EXPECT_EQ(window.question_article(), q.article);
        EXPECT_EQ(window.question_text(), q.text);
        EXPECT_EQ(window.question_help(), question_help_text(q.key));
        EXPECT_EQ(window.question_answered(), c.answered);
        EXPECT_EQ(window.answer_is_yes(), c.yes);
    }
}

TEST(ShowCurrentQuestion, FirstQuestionVerbatim)
{
    testing::FakeWindow window;
    // A default Session starts at index 0 with no answers.
    show_current_question(window, Session{});
    EXPECT_EQ(window.question_section(), "A. Applicabilità");
    EXPECT_EQ(window.question_article(), "Art. 2");
    EXPECT_EQ(window.question_text(),
              "Il sistema è offerto o usato nell'UE oppure produce effetti su persone nell'UE?");
    EXPECT_EQ(window.question_help(),
              "Rispondi SÌ se il sistema è venduto, usato o produce effetti su persone che si trovano "
              "nell'Unione europea.");
}

}  // namespace
}  // namespace velmora
