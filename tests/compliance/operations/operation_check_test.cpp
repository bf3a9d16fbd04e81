/*
 * Tests check_operation. It reads the operation form from the window, refuses an empty or overlong
 * name or a form with no action ticked, and otherwise evaluates the six flags. It then appends an
 * EventRecord stamped with the given time and saves the register to data_dir/state.json. Finally
 * it writes the verdict label, the report and a status line back to the window. A refused form
 * changes neither the window's result fields nor the session or disk. The register keeps the
 * newest 5000 events. A failed save keeps the new record in memory and still shows the result.
 */
#include "compliance/operations/operation_check.h"

#include <gtest/gtest.h>

#include "support/fake_window.h"
#include "support/sessions.h"
#include "support/test_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::FakeWindow;
using testing::TempDir;

constexpr std::uint64_t now = 1785628800;

class OperationCheckTest : public ::testing::Test {
protected:
    // The padded system name checks trimming, and the prefilled verdict and result let refusal
    // tests prove those fields are left untouched.
    OperationCheckTest()
    {
        session.data_dir = temp / "data";
        window.op_system_ = "  assistente-clienti\t";
        window.op_verdict_ = "prima";
        window.op_result_ = "risultato di prima";
    }

    // A fixed time makes occurredAt comparable with now.
    void check() { check_operation(&window, session, now); }

    // Reads the register back from disk, so assertions cover what was saved and not only what is
    // in memory.
    AppState saved_register() const { return testing::saved_register(session.data_dir); }

    TempDir temp;
    FakeWindow window;
    Session session;
};

TEST_F(OperationCheckTest, RefusesAnIncompleteForm)
{
    struct Case {
        std::string system;
        bool affects, interaction, content, oversight, disclosure, labelled;
        const char* status;
    };
    const char* no_name = "Inserisci il nome del sistema prima di ottenere il risultato.";
    const char* no_action = "Seleziona almeno una voce in Cosa fa l'operazione prima di ottenere il risultato.";
    std::string e501;  // 501 characters in 1002 bytes
    // "é" is two bytes, so this name exceeds the limit by one character while its byte count is
    // double; the limit is counted in characters.
    for (int i = 0; i < 501; ++i) e501 += "\u00E9";
    // No-break space and ideographic space trim away like ASCII blanks. Protections alone are not
    // an action, since all three triggers are false. The spaces around the 501 characters are
    // trimmed before counting.
    const Case cases[] = {
        {"", true, false, false, false, false, false, no_name},
        {" \t\u00A0\u3000 ", true, true, true, false, false, false, no_name},
        {"chat", false, false, false, true, true, true, no_action},
        {" " + e501 + " ", true, false, false, false, false, false,
         "nome del sistema troppo lungo: 501 caratteri (al massimo 500)"},
    };
    for (const Case& c : cases) {
        window.op_system_ = c.system;
        window.op_affects_person_ = c.affects;
        window.op_ai_interaction_ = c.interaction;
        window.op_public_ai_content_ = c.content;
        window.op_human_oversight_ = c.oversight;
        window.op_disclosure_ = c.disclosure;
        window.op_labelled_ = c.labelled;
        check();
        EXPECT_EQ(window.status_text_, c.status);
        EXPECT_EQ(window.op_verdict_, "prima");
        EXPECT_EQ(window.op_result_, "risultato di prima");
        EXPECT_TRUE(session.state.events.empty());
        // A refusal saves nothing, so no register file appears.
        EXPECT_FALSE(fs::exists(session.data_dir / "state.json"));
    }
}

TEST_F(OperationCheckTest, NameOfFiveHundredCharactersIsRecordedWhole)
{
    std::string name;
    // "€" is three bytes; 500 characters is the inclusive maximum, even at 1500 bytes.
    for (int i = 0; i < 500; ++i) name += "\u20AC";  // 1500 bytes
    window.op_system_ = "  " + name + "\t";
    window.op_ai_interaction_ = true;
    check();
    ASSERT_EQ(session.state.events.size(), 1u);
    // The recorded name is trimmed, while the form itself keeps its padding.
    EXPECT_EQ(session.state.events[0].input.system, name);
    EXPECT_EQ(window.status_text_, "CONTROLLA PRIMA — operazione controllata e registrata.");
}

TEST_F(OperationCheckTest, RecordsEveryFlagExplicitly)
{
    // An unticked protection is an explicit no: rule 2 applies to it.
    window.op_ai_interaction_ = true;
    check();
    ASSERT_EQ(session.state.events.size(), 1u);
    const EventRecord& record = session.state.events[0];
    EXPECT_EQ(record.occurredAt, now);
    EXPECT_EQ(record.sourceFile, "inserimento manuale");
    // The fields follow the order affects, oversight, interaction, disclosure, content, labelled;
    // every unticked box is stored as an explicit false.
    EXPECT_EQ(record.input, (EventInput{"assistente-clienti", false, false, true, false, false, false}));
    EXPECT_EQ(record.verdict, "ATTENZIONE");
    // Rule 2 alone gives medium severity, which the label shows as CONTROLLA PRIMA.
    EXPECT_EQ(record.severity, "medium");
    EXPECT_EQ(record.reasons, std::vector<std::string>{"Interazione AI non dichiarata (AI Act art. 50)"});
    EXPECT_EQ(window.op_verdict_, "CONTROLLA PRIMA");
    EXPECT_EQ(window.op_result_, record.report);
    EXPECT_EQ(window.status_text_, "CONTROLLA PRIMA — operazione controllata e registrata.");
    EXPECT_EQ(saved_register().events, session.state.events);
    EXPECT_EQ(window.op_system_, "  assistente-clienti\t");  // the form stays as it is
}

TEST_F(OperationCheckTest, VerdictLabels)
{
    struct Case {
        bool affects, oversight;
        const char* label;
        const char* severity;
    };
    // Affecting a person without oversight is rule 1, which gives high severity; with oversight
    // and every protection ticked no rule fires, which gives low.
    for (const Case& c : {Case{true, false, "CONTROLLA PRIMA", "high"}, Case{true, true, "PUOI PROCEDERE", "low"}}) {
        window.op_affects_person_ = c.affects;
        window.op_human_oversight_ = c.oversight;
        window.op_ai_interaction_ = window.op_disclosure_ = true;
        window.op_public_ai_content_ = window.op_labelled_ = true;
        check();
        EXPECT_EQ(window.op_verdict_, c.label);
        EXPECT_EQ(session.state.events.back().severity, c.severity);
        EXPECT_EQ(window.status_text_, std::string(c.label) + " — operazione controllata e registrata.");
    }
    EXPECT_TRUE(session.state.events.back().operationalYes);
    EXPECT_EQ(window.op_result_,
              "RISULTATO: SÌ\nDECISIONE: Operazione consentita\nMotivo: nessuna regola attiva violata.\n"
              "Azione: salvare il controllo e procedere.");
    // verdict_label maps BLOCCARE and CONSENTITO by name, and every other verdict to CONTROLLA
    // PRIMA.
    EXPECT_EQ(verdict_label("BLOCCARE"), "NON PROCEDERE");
    EXPECT_EQ(verdict_label("CONSENTITO"), "PUOI PROCEDERE");
    EXPECT_EQ(verdict_label("altro"), "CONTROLLA PRIMA");
}

TEST_F(OperationCheckTest, KeepsTheNewest5000InOrder)
{
    // The old records carry times 0 to 4999; the two checks push the oldest two out, so the first
    // record left has time 2.
    for (std::uint64_t i = 0; i < 5000; ++i) session.state.events.push_back(EventRecord{i, "old"});
    window.op_affects_person_ = true;
    check();
    check();
    ASSERT_EQ(session.state.events.size(), 5000u);
    EXPECT_EQ(session.state.events.front().occurredAt, 2u);
    EXPECT_EQ(session.state.events[4998].occurredAt, now);
    EXPECT_EQ(session.state.events[4999].occurredAt, now);
}

TEST_F(OperationCheckTest, FailedSaveKeepsTheRecordAndShowsTheResult)
{
    // A non-empty directory at state.json makes the save fail, while the event is still appended.
    fs::create_directories(session.data_dir / "state.json" / "occupied");
    window.op_public_ai_content_ = true;
    check();
    EXPECT_EQ(window.status_text_.rfind("ERRORE: impossibile finalizzare ", 0), 0u) << window.status_text_;
    EXPECT_EQ(window.op_verdict_, "CONTROLLA PRIMA");
    EXPECT_EQ(session.state.events.size(), 1u);

    // Once the blocker is removed, the next save writes both the earlier record and the new one.
    fs::remove_all(session.data_dir / "state.json");
    check();
    EXPECT_EQ(saved_register().events.size(), 2u);
}

TEST_F(OperationCheckTest, GoneWindowDoesNothing)
{
    // With no window there is no form to read, so nothing is recorded.
    check_operation(nullptr, session, now);
    EXPECT_TRUE(session.state.events.empty());
}

}  // namespace
}  // namespace velmora
