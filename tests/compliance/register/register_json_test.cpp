/*
 * Checks the JSON text of the register and of inbox operation files: byte-exact writing against a
 * golden file, writing in pieces or buffers, reading back, and the exact error text with line and
 * column for each refusal. The register reader accepts an object or a positional array, leaves
 * missing keys at empty or zero values, passes over unknown keys outside an operation's input, and
 * refuses duplicate fields. read_operations reads one operation or an array of them up to a limit
 * and keeps JSON faults apart from operation faults. Context lists the places a value can stand so
 * the same fault table, nesting limit and random damage can be run through parse_json, read_state
 * and read_operations and give the same message and column.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "compliance/register/register_json.h"
#include "support/sample_registers.h"

namespace velmora {
namespace {

std::string read_data_file(const std::string& name)
{
    // Opened in binary so the golden bytes, line ends included, arrive unchanged. A missing file
    // gives an empty string, which the golden test asserts against.
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The register that tests/data/register-golden.json holds.
AppState golden_register()
{
    AppState state = default_state();
    state.settings.monitoring = true;
    // A second project with an empty name and 0 shows that empty values are written and read like
    // any others.
    state.projects = {{"Chatbot o assistente virtuale", 1785628800}, {"", 0}};

    Assessment first;
    first.assessmentId = "VEU-1785628800-0001";
    first.projectName = "Chatbot o assistente virtuale";
    first.role = "Fornitore";
    first.createdAt = 1785628800;
    first.appVersion = "1.00.02";
    first.regulationVersion =
        "Regolamento (UE) 2024/1689, modificato dal Regolamento (UE) 2026/1744 · fonti verificate 26/07/2026";
    first.classification = "APPLICABILITÀ DA VERIFICARE";
    first.answers = {{"is_ai", false}, {"eu_market", true}};
    first.report = "VELMORA EU — REPORT COMPLETO DEL CONTROLLO AI ACT";
    Assessment second;
    // The largest unsigned 64-bit value, to check that createdAt round-trips at the top of its
    // range.
    second.createdAt = 18446744073709551615u;
    second.operationalYes = true;
    second.evidenceCoverage = 255;
    state.assessments = {first, second};

    EventRecord allowed;
    allowed.occurredAt = 1785628800;
    allowed.sourceFile = "assistente-clienti.json";
    // The seven input fields, in the order input_keys lists them.
    allowed.input = {"assistente-clienti", false, std::nullopt, true, true, false, std::nullopt};
    allowed.verdict = "CONSENTITO";
    allowed.operationalYes = true;
    allowed.severity = "low";
    allowed.report =
        "RISULTATO: SÌ\nDECISIONE: Operazione consentita\nMotivo: nessuna regola attiva violata.\n"
        "Azione: salvare il controllo e procedere.";
    EventRecord escaped;
    escaped.sourceFile = "a/b\\c \"d\".json";
    // Tab, CR, LF, backspace, form feed, low control bytes and DEL, to exercise every escape the
    // writer has.
    escaped.input.system = "tab\there\r\n\b\f\x01\x1f\x7f end";
    escaped.verdict = "ATTENZIONE";
    escaped.severity = "high";
    escaped.reasons = {"prima", "seconda · “citata”"};
    state.events = {allowed, escaped};
    return state;
}

TEST(RegisterText, WritesTheGoldenBytesAndReadsThemBack)
{
    const std::string golden = read_data_file("register-golden.json");
    ASSERT_FALSE(golden.empty());
    const AppState state = golden_register();
    // The writer must reproduce the golden file byte for byte, not only an equivalent JSON.
    EXPECT_EQ(serialize_state(state), golden);

    auto read = read_state(golden);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), state);
}

TEST(RegisterText, PiecesMakeUpTheWholeTextAtAnyPieceSize)
{
    AppState state = golden_register();
    // A record far larger than a piece, and than the room the buffer starts with.
    for (int line = 0; line < 4000; ++line) state.assessments[1].report += "riga \"citata\"\tcon\\ · \x01\n";
    const std::string whole = serialize_state(state);

    // The buffer starts with leftover text. The pieces must not carry it, so the serializer has to
    // clear or overwrite it.
    std::string buffer = "bytes left from an earlier use";
    // Piece sizes from 1 byte to 1 MiB must all join to the same text.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{700}, std::size_t{4096}, std::size_t{1} << 20}) {
        std::string joined;
        std::size_t pieces = 0;
        ASSERT_TRUE(serialize_state_in_pieces(state, buffer, piece, [&](std::string_view text) {
            joined += text;
            ++pieces;
            return true;
        }));
        EXPECT_EQ(joined, whole) << "pieces of " << piece;
        // More than one piece is handed over exactly when the piece size is smaller than the whole
        // text.
        EXPECT_EQ(pieces > 1, piece < whole.size()) << "pieces of " << piece;
    }

    // A sink that keeps each buffer and leaves another in its place, empty or with room of its
    // own, gets the same text.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{700}, std::size_t{1} << 20}) {
        std::vector<std::string> kept;
        std::string joined;
        std::string making;
        ASSERT_TRUE(serialize_state_in_buffers(state, making, piece, [&](std::string& full, std::size_t length) {
            // Only the first `length` bytes of the handed buffer are text, and the sink may take
            // the buffer itself and leave another.
            joined.append(full, 0, length);
            kept.push_back(std::move(full));
            full = std::string();
            // Every second replacement buffer has reserved room and the others have none, so the
            // serializer must cope with either.
            if (kept.size() % 2 == 0) full.reserve(100);
            return true;
        }));
        EXPECT_EQ(joined, whole) << "pieces of " << piece;
    }

    // A refused piece is the last one handed over.
    std::size_t offered = 0;
    // The sink refuses the second piece: the call returns false and no third piece is offered.
    EXPECT_FALSE(serialize_state_in_pieces(state, buffer, 1, [&](std::string_view) { return ++offered < 2; }));
    EXPECT_EQ(offered, 2u);
}

TEST(RegisterText, DefaultRegisterIsWrittenWithEmptyListsOnTheKeyLine)
{
    // Two-space indentation, no final line feed, and empty lists written as [] on their key's
    // line. Version 3 is the default.
    EXPECT_EQ(serialize_state(default_state()),
              "{\n"
              "  \"version\": 3,\n"
              "  \"settings\": {\n"
              "    \"monitoring\": false,\n"
              "    \"activeModule\": \"ai-act\"\n"
              "  },\n"
              "  \"projects\": [],\n"
              "  \"assessments\": [],\n"
              "  \"events\": []\n"
              "}");
}

TEST(RegisterText, RoundTripsTrailingLineFeedAndCrLfLineEnds)
{
    const AppState state = golden_register();
    const std::string text = serialize_state(state);
    std::string crlf;
    for (const char c : text) {
        // Each LF becomes CRLF, so the reader must accept CR as whitespace between tokens.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    for (const std::string& variant : {text, text + "\n", crlf}) {
        auto read = read_state(variant);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value(), state);
    }
}

struct Accepted {
    const char* text;
    AppState expected;
};

AppState with(auto change)
{
    // Starts from the defaults so each case states only what differs from them.
    AppState state = default_state();
    change(state);
    return state;
}

TEST(RegisterText, AcceptsBothFormsMissingKeysAndIgnoredKeys)
{
    // Positional EventInput with labelled false and every other optional field empty.
    EventInput absent_oversight{"s", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
    // A present object with missing keys leaves them empty (activeModule becomes ""), not at
    // default_state's values. The array forms fill the fields in order and leave the rest at their
    // defaults.
    const Accepted cases[] = {
        {"{}", default_state()},
        {" \t\r\n{} \n", default_state()},
        {R"({"settings": {}})", with([](AppState& s) { s.settings.activeModule = ""; })},
        {"[3]", default_state()},
        {"[]", default_state()},
        {R"({"version": 0, "settings": [true]})", with([](AppState& s) {
             s.version = 0;
             s.settings = {true, ""};
         })},
        {R"({"projects": [["Altro", 1785628800]]})",
         with([](AppState& s) { s.projects = {{"Altro", 1785628800}}; })},
        // "-0" is the integer 0.
        {R"({"version": -0, "projects": [["p", -0]]})", with([](AppState& s) {
             s.version = 0;
             s.projects = {{"p", 0}};
         })},
        // An unknown key is passed over everywhere but inside an operation's input.
        {R"({"note": [1, {"x": [null, -2.5e3, "\ud83d\ude00"]}], "settings": {"note": 1},
             "projects": [{"note": {}, "name": "p", "note": 2}],
             "assessments": [{"note": true, "answers": {"is_ai": true, "is_ai": false}}],
             "events": [{"note": "", "input": {"system": "s", "affectsPerson": true, "humanOversight": null,
                                                "labelled": false}}]})",
         with([&](AppState& s) {
             s.settings.activeModule = "";
             s.projects = {{"p", 0}};
             Assessment a;
             a.answers = {{"is_ai", false}};
             s.assessments = {a};
             EventRecord e;
             e.input = absent_oversight;
             s.events = {e};
         })},
        {R"({"assessments": [{"evidenceCoverage": 200, "createdAt": 18446744073709551615}]})",
         with([](AppState& s) {
             Assessment a;
             a.evidenceCoverage = 200;
             a.createdAt = 18446744073709551615u;
             s.assessments = {a};
         })},
        {R"({"events": [[7, "f", ["s", true, null, null, null, null, false], "v", true, "low", ["r"]]]})",
         with([&](AppState& s) {
             EventRecord e;
             e.occurredAt = 7;
             e.sourceFile = "f";
             e.input = absent_oversight;
             e.verdict = "v";
             e.operationalYes = true;
             e.severity = "low";
             e.reasons = {"r"};
             s.events = {e};
         })},
        {R"({"projects": [{"name": "\u00c0\/\"\\\b\f\n\r\t\ud83d\ude00"}]})",
         with([](AppState& s) { s.projects = {{"À/\"\\\b\f\n\r\t\xF0\x9F\x98\x80", 0}}; })},
    };
    for (const auto& c : cases) {
        auto read = read_state(c.text);
        ASSERT_TRUE(read) << c.text << "\n" << read.error();
        EXPECT_EQ(read.value(), c.expected) << c.text;
    }
}

struct Refused {
    std::string text;
    std::string error;
};

// The expected list in unknown-field messages, in the order of EventInput's fields.
const std::string input_keys =
    "one of `system`, `affectsPerson`, `humanOversight`, `aiInteraction`, `disclosure`, `publicAiContent`, "
    "`labelled`";

// A number too large for a double: ignored under a key a record passes over, refused in a
// field that is read, and in an operation file wherever it stands.
TEST(RegisterText, ANumberTooLargeForADoubleCountsOnlyWhereItIsRead)
{
    // Exponent overflow of either sign, a very long decimal, and an exponent too large to hold as
    // a count.
    for (const char* number : {"1e400", "-1e400", "1" "000000000000000000000000000000000000000000000000000000000000000000000000"
                                                  "000000000000000000000000000000000000000000000000000000000000000000000000"
                                                  "000000000000000000000000000000000000000000000000000000000000000000000000"
                                                  "000000000000000000000000000000000000000000000000000000000000000000000000"
                                                  "000000000000000000000000000000000000000000000000000000000000000000000000.0",
                               "2e2147483648"}) {
        SCOPED_TRACE(number);
        const std::string n = number;
        // An unknown key inside a record and an unknown top-level key both take the oversized
        // number without complaint.
        auto ignored = read_state(R"({"assessments": [{"nota": )" + n + R"(, "subjectName": "s"}], "x": [)" + n + "]}");
        ASSERT_TRUE(ignored.has_value()) << ignored.error();
        EXPECT_EQ(ignored.value().assessments.at(0).subjectName, "s");
        auto read = read_state(R"({"assessments": [{"evidenceCoverage": )" + n + "}]}");
        ASSERT_FALSE(read.has_value());
        // The prefix {"assessments": [{"evidenceCoverage":  is 38 characters, and the column is at
        // the number's last character: for "1e400", 38 + 5 = 43.
        EXPECT_EQ(read.error(), "number out of range at line 1 column " + std::to_string(38 + n.size()));
        // In an operation file the oversized number is a JSON fault even under an unknown key.
        // value_or("accepted") makes acceptance fail the prefix test.
        EXPECT_EQ(read_operations(R"({"system": "s", "nota": )" + n + "}", 1000).json_error.value_or("accepted").rfind(
                      "number out of range at line 1 column ", 0),
                  0u);
    }
}

TEST(RegisterText, RefusesWithTheReadersMessageAndPosition)
{
    // The column is that of the last character read, and 0 on an empty line. In {"version": 256}
    // the '6' is column 15. A duplicate key is reported after the spaces that follow it, so three
    // spaces move column 24 to 27.
    const Refused cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   \n ", "EOF while parsing a value at line 2 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {R"({"version": 3, "version": 4})", "duplicate field `version` at line 1 column 24"},
        {R"({"version": 3, "version"   : 4})", "duplicate field `version` at line 1 column 27"},
        {R"({"assessments": [{"answers": {}, "answers": {}}]})", "duplicate field `answers` at line 1 column 42"},
        {R"({"events": [{"input": {"system": "x", "note": 1}}]})",
         "unknown field `note`, expected " + input_keys + " at line 1 column 44"},
        {R"({"events": [{"input": {"note": 1}}]})",
         "unknown field `note`, expected " + input_keys + " at line 1 column 29"},
        {R"({"version": 256})", "invalid value: integer `256`, expected u8 at line 1 column 15"},
        {R"({"version": 3.0})", "invalid type: floating point `3.0`, expected u8 at line 1 column 15"},
        {R"({"version": 1e3})", "invalid type: floating point `1000.0`, expected u8 at line 1 column 15"},
        {R"({"version": -0.0})", "invalid type: floating point `-0.0`, expected u8 at line 1 column 16"},
        // An integer literal stays an integer at any size: out of range, not another type.
        {R"({"version": 18446744073709551616})",
         "invalid value: integer `18446744073709551616`, expected u8 at line 1 column 32"},
        {R"({"version": {}})", "invalid type: map, expected u8 at line 1 column 12"},
        {R"({"version": "3"})", "invalid type: string \"3\", expected u8 at line 1 column 15"},
        {R"({"projects": [{"createdAt": -1}]})", "invalid value: integer `-1`, expected u64 at line 1 column 30"},
        {R"({"projects": [{"createdAt": 18446744073709551616}]})",
         "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 48"},
        {R"({"projects": [{"createdAt": -9223372036854775809}]})",
         "invalid value: integer `-9223372036854775809`, expected u64 at line 1 column 48"},
        {R"({"projects": [{"createdAt": 1e3}]})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 31"},
        {R"({"settings": {"monitoring": 99999999999999999999}})",
         "invalid type: integer `99999999999999999999`, expected a boolean at line 1 column 48"},
        {R"({"projects": [{"name": null}]})", "invalid type: null, expected a string at line 1 column 27"},
        {R"({"events": [{"reasons": null}]})", "invalid type: null, expected a sequence at line 1 column 28"},
        {R"({"events": [{"reasons": [1]}]})", "invalid type: integer `1`, expected a string at line 1 column 26"},
        {R"({"events": [{"input": {"labelled": "no"}}]})",
         "invalid type: string \"no\", expected a boolean at line 1 column 39"},
        {R"({"events": [{"input": 5}]})", "invalid type: integer `5`, expected struct EventInput at line 1 column 23"},
        {R"({"settings": "x\ty"})", "invalid type: string \"x\\ty\", expected struct Settings at line 1 column 19"},
        {R"({"settings": {"monitoring": null}})", "invalid type: null, expected a boolean at line 1 column 32"},
        {R"({"assessments": [{"answers": []}]})", "invalid type: sequence, expected a map at line 1 column 29"},
        {R"({"assessments": [{"answers": {"is_ai": 1}}]})",
         "invalid type: integer `1`, expected a boolean at line 1 column 40"},
        {"\"x\"", "invalid type: string \"x\", expected struct AppState at line 1 column 3"},
        {"null", "invalid type: null, expected struct AppState at line 1 column 4"},
        {"[3, {}, [], [], [], 1]", "trailing characters at line 1 column 21"},
        {"[3,]", "trailing comma at line 1 column 4"},
        {R"({"version": 3,})", "trailing comma at line 1 column 15"},
        {R"({"version": 3)", "EOF while parsing an object at line 1 column 13"},
        {"{\n  \"version\": true\n}", "invalid type: boolean `true`, expected u8 at line 2 column 17"},
        {"{\"settings\": {\"activeModule\": \"a\nb\"}}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {R"({"projects": [{"name": "\udc00"}]})", "lone leading surrogate in hex escape at line 1 column 30"},
        {"{\"a\": \"\xff\"}", "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto read = read_state(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

// One to three random edits: a byte of `bytes` put in, put over another, a byte taken out, or
// the text cut.
std::string damaged(std::string text, std::string_view bytes, std::mt19937& random)
{
    // Stops early if a cut leaves the text empty, since a position cannot be drawn in an empty
    // text.
    for (int edit = 1 + static_cast<int>(random() % 3); edit > 0 && !text.empty(); --edit) {
        const std::size_t at = random() % text.size();
        const char byte = bytes[random() % bytes.size()];
        switch (random() % 4) {
        case 0: text[at] = byte; break;
        case 1: text.erase(at, 1); break;
        case 2: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte); break;
        default: text.resize(at);
        }
    }
    return text;
}

// Damaged copies of the golden text: each is either read (and then written and read back the
// same) or refused with a place that lies inside the text.
TEST(RegisterText, DamagedTextsAreReadOrRefusedAtAPlaceInsideTheText)
{
    const std::string golden = read_data_file("register-golden.json");
    // Bytes that JSON gives meaning to, plus digits, letters of the literals and invalid UTF-8, so
    // edits hit structure as often as content.
    const std::string bytes = "{}[]\",:\\0-e.ntf \n\x01\xC3\xFF" "9u";
    const std::regex place(" at line ([0-9]+) column ([0-9]+)$");
    std::mt19937 random(20260802);
    int read_count = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string text = damaged(golden, bytes, random);
        const auto read = read_state(text);
        if (read) {
            ++read_count;
            // A damaged text that still reads must write back to a text that reads to the same
            // register.
            const auto again = read_state(serialize_state(read.value()));
            ASSERT_TRUE(again) << text;
            EXPECT_EQ(again.value(), read.value()) << text;
            continue;
        }
        // The UTF-8 refusal carries no place, so there is nothing to check.
        if (read.error() == "stream did not contain valid UTF-8") continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(read.error(), m, place)) << read.error();
        const std::size_t line = std::stoul(m[1]);
        const std::size_t column = std::stoul(m[2]);
        std::vector<std::size_t> lengths;
        // The added line feed keeps a last line without one. The column may equal the line's
        // length because it counts up to the last character read.
        std::istringstream lines(text + "\n");
        for (std::string l; std::getline(lines, l);) lengths.push_back(l.size());
        ASSERT_GE(line, 1u) << read.error();
        ASSERT_LE(line, lengths.size()) << read.error();
        EXPECT_LE(column, lengths[line - 1]) << read.error() << "\n" << text;
    }
    // At least one damaged text must still read, so the round-trip branch is exercised.
    EXPECT_GT(read_count, 0);
}


// A reader told to leave the text behind as it goes never looks back at it: the bytes it left are
// spoilt in the test as soon as it says so, and the register read, or the fault and its place,
// stays what the whole text gives.
TEST(RegisterText, TextLeftBehindIsNeverLookedAtAgain)
{
    // A full register of 1500 records, over 9 MiB, so the reader releases text many times.
    const std::string whole = serialize_state(testing::full_register(1500));
    ASSERT_GT(whole.size(), std::size_t{9} << 20);
    // late is 2000 bytes before the end, so each damage lies after most of the releases.
    const std::size_t late = whole.size() - 2000;
    const std::pair<const char*, std::string> cases[] = {
        {"whole", whole},
        {"a byte too many late in the text", whole.substr(0, late) + "x" + whole.substr(late)},
        {"cut short", whole.substr(0, late)},
        {"a line feed inside a late string", whole.substr(0, whole.rfind("\"report\": \"") + 11) + "\n" +
                                                  whole.substr(whole.rfind("\"report\": \"") + 11)},
    };
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        std::string spoilt = text;
        std::vector<std::size_t> offsets;
        const auto read = read_state(spoilt, [&](std::size_t offset) {
            // Each time the reader reports an offset, everything from the previous offset up to it
            // is overwritten. A reader that looked back would then read different bytes.
            std::fill(spoilt.begin() + static_cast<std::ptrdiff_t>(offsets.empty() ? 0 : offsets.back()),
                      spoilt.begin() + static_cast<std::ptrdiff_t>(offset), '\x01');
            offsets.push_back(offset);
        });
        const auto expected = read_state(text);
        // At least two releases, in order and never moving back.
        EXPECT_GE(offsets.size(), 2u);
        EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
        ASSERT_EQ(static_cast<bool>(read), static_cast<bool>(expected));
        if (expected) {
            EXPECT_TRUE(read.value() == expected.value());
        } else {
            EXPECT_EQ(read.error(), expected.error());
        }
    }
}

// ---------------------------------------------------------------- inbox operations

Result<std::vector<EventInput>> operations(std::string_view text)
{
    // A limit of 1000 operations is far above any case here. JSON faults are prefixed "JSON: " so
    // the tests can tell them from operation faults, and they are checked first.
    OperationsReading read = read_operations(text, 1000);
    if (read.json_error) return Result<std::vector<EventInput>>::fail("JSON: " + *read.json_error);
    if (read.operation_error) return Result<std::vector<EventInput>>::fail(*read.operation_error);
    return Result<std::vector<EventInput>>::ok(std::move(read.operations));
}

TEST(InboxOperations, ReadsOneOperationOrAnArrayOfThem)
{
    struct Case {
        const char* text;
        std::vector<EventInput> expected;
    };
    const EventInput only_system{"a", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const Case cases[] = {
        {R"({"system": "a"})", {only_system}},
        {"[]", {}},
        {R"([{"system": "a"}, ["b", true, false, null, true], {}])",
         {only_system,
          {"b", true, false, std::nullopt, true, std::nullopt, std::nullopt},
          {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}},
        // A key given twice: the later value counts.
        {R"({"system": "a", "disclosure": true, "disclosure": false})",
         {{"a", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt}}},
        {R"([["a", null, null, null, null, null, true]])",
         {{"a", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}}},
    };
    for (const auto& c : cases) {
        auto read = operations(c.text);
        ASSERT_TRUE(read) << c.text << "\n" << read.error();
        EXPECT_EQ(read.value(), c.expected) << c.text;
    }
}

TEST(InboxOperations, RefusesWithoutPosition)
{
    const Refused cases[] = {
        {R"("x")", "invalid type: string \"x\", expected struct EventInput"},
        {"3.0", "invalid type: floating point `3.0`, expected struct EventInput"},
        {"-7", "invalid type: integer `-7`, expected struct EventInput"},
        {"null", "invalid type: null, expected struct EventInput"},
        {"true", "invalid type: boolean `true`, expected struct EventInput"},
        {R"([{"system": "a"}, {"system": "b", "note": 1}])", "unknown field `note`, expected " + input_keys},
        {R"([["a", true, null, true, false, null, true, 1]])", "invalid length 8, expected fewer elements in array"},
        {R"([["a", 1, null, true, false, null, true, 1]])", "invalid type: integer `1`, expected a boolean"},
        {R"([[5]])", "invalid type: integer `5`, expected a string"},
        {R"([[[]]])", "invalid type: sequence, expected a string"},
        {R"({"affectsPerson": "yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"system": {}})", "invalid type: map, expected a string"},
        {R"([1])", "invalid type: integer `1`, expected struct EventInput"},
        // Integer literals stay integers; "-0" is the integer 0.
        {R"({"affectsPerson": 18446744073709551616})", "invalid type: integer `18446744073709551616`, expected a boolean"},
        {R"({"system": -0})", "invalid type: integer `0`, expected a string"},
        // Members are checked in the order of the file: each field at its first key, with the
        // value of its last; an unknown key at its own place.
        {R"({"zeta": 1, "alpha": 2})", "unknown field `zeta`, expected " + input_keys},
        {R"({"system": 2, "affectsPerson": 1})", "invalid type: integer `2`, expected a string"},
        {R"({"zeta": 1, "system": 2})", "unknown field `zeta`, expected " + input_keys},
        {R"({"system": 2, "zeta": 1})", "invalid type: integer `2`, expected a string"},
        {R"({"system": 2, "zeta": 1, "system": "a"})", "unknown field `zeta`, expected " + input_keys},
        {R"({"labelled": 1, "disclosure": 2, "labelled": true})", "invalid type: integer `2`, expected a boolean"},
        {R"({"system": "a", "system": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"labelled": true, "zeta": 1, "system": 5})", "unknown field `zeta`, expected " + input_keys},
        {R"({"disclosure": [], "disclosure": {"a": [1]}})", "invalid type: map, expected a boolean"},
        {R"([["a", null, {}, 1]])", "invalid type: map, expected a boolean"},
    };
    for (const auto& c : cases) {
        auto read = operations(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}


TEST(InboxOperations, JsonFaultsComeFirstAndOperationsAreCountedToTheEnd)
{
    struct Case {
        std::string text;
        std::size_t count;
        std::string json_error;       // empty: none
        std::string operation_error;  // empty: none
        std::size_t operations;
    };
    const std::string unknown = "unknown field `nota`, expected " + input_keys;
    // With a limit of 3.
    const Case cases[] = {
        {R"([{}, {"system": "a"}, ["b"]])", 3, "", "", 3},
        {R"([{"nota": 1}, )", 1, "EOF while parsing a value at line 1 column 14", "", 0},
        {R"([{}, {}, {}, {"nota": 1}, [1,]])", 5, "trailing comma at line 1 column 30", "", 0},
        {R"([{}, {}, {}, {}, {}])", 5, "", "", 0},
        {R"([{"nota": 1}, {}, {}, {}])", 4, "", unknown, 0},
        {R"([{}, {"nota": 1}, {"system": 5}])", 3, "", unknown, 0},
        {R"({"nota": 1})", 1, "", unknown, 0},
    };
    for (const auto& c : cases) {
        const OperationsReading read = read_operations(c.text, 3);
        EXPECT_EQ(read.json_error.value_or(""), c.json_error) << c.text;
        if (c.json_error.empty()) {
            // count is only compared when the JSON is whole, since a broken text may stop counting
            // at any point.
            EXPECT_EQ(read.count, c.count) << c.text;
        }
        EXPECT_EQ(read.operation_error.value_or(""), c.operation_error) << c.text;
        EXPECT_EQ(read.operations.size(), c.operations) << c.text;
    }
}

// ---------------------------------------------------------------- one reading everywhere

// Where a value can stand: each context puts the value last in a text of one line and gives the
// reader's error for that text, or nothing.
struct Context {
    const char* label;
    std::string prefix;
    std::string suffix;  // closes the text when the value is whole
    int depth;           // arrays and objects open before the value
    std::function<MaybeError(const std::string&)> error;
    bool passes_over = false;  // the value is ignored, whatever number it holds
};

std::vector<Context> contexts()
{
    const auto whole = [](const std::string& text) -> MaybeError {
        auto read = parse_json(text);
        return read ? MaybeError{} : read.error();
    };
    const auto register_text = [](const std::string& text) -> MaybeError {
        auto read = read_state(text);
        return read ? MaybeError{} : read.error();
    };
    const auto inbox_text = [](const std::string& text) { return read_operations(text, 1000).json_error; };
    // 1000 operations fill the limit, so the value in this context is the 1001st and is still read
    // for JSON faults.
    std::string past_limit = "[{}";
    for (int i = 1; i < 1000; ++i) past_limit += ",{}";
    return {
        {"the whole text", "", "", 0, whole},
        {"register, ignored key", R"({"note": )", "}", 1, register_text, true},
        {"register, ignored key of an operation", R"({"events": [{"sourceFile": "a", "note": )", "}]}", 3,
         register_text, true},
        {"inbox, unknown key", R"([{"system": "s", "nota": )", "}]", 2, inbox_text},
        {"inbox, one operation past the limit", past_limit + ", ", "]", 1, inbox_text},
    };
}

TEST(JsonReadings, AFaultGivesTheSameTextAndPlaceWhereverTheValueStands)
{
    struct Fault {
        std::string value;
        std::string description;
        std::size_t line;    // within the value
        std::size_t column;  // within its line
    };
    const Fault faults[] = {
        {"[1,]", "trailing comma", 1, 4},
        {R"({"a": 1,})", "trailing comma", 1, 9},
        {"[1,", "EOF while parsing a value", 1, 3},
        {R"({"a": 1,)", "EOF while parsing a value", 1, 8},
        {R"({"a": 1)", "EOF while parsing an object", 1, 7},
        {"[1", "EOF while parsing a list", 1, 2},
        {R"({"a")", "EOF while parsing an object", 1, 4},
        {R"("abc)", "EOF while parsing a string", 1, 4},
        {"\"a\x01z\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
        {"\"0123456789abcdefghij\x1f\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 22},
        {"[\"a\nb\"]", "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
        {"1.", "EOF while parsing a value", 1, 2},
        {"-", "EOF while parsing a value", 1, 1},
        {"[1e", "EOF while parsing a value", 1, 3},
        {"1.x", "invalid number", 1, 3},
        {"01", "invalid number", 1, 2},
        {"1e400", "number out of range", 1, 5},
        {R"("\udc00")", "lone leading surrogate in hex escape", 1, 7},
        {R"("\ud800\u0041")", "lone leading surrogate in hex escape", 1, 13},
        {R"("\ud800x")", "unexpected end of hex escape", 1, 8},
        {R"("\u12g4")", "invalid escape", 1, 7},
        {R"("\q")", "invalid escape", 1, 3},
        {R"("\u12)", "EOF while parsing a string", 1, 5},
        {"tru", "EOF while parsing a value", 1, 3},
        {"[trux]", "expected ident", 1, 5},
        {"[1 2]", "expected `,` or `]`", 1, 4},
        {R"({"a" 1})", "expected `:`", 1, 6},
        {R"({"a": 1 "b": 2})", "expected `,` or `}`", 1, 9},
        {"{1: 2}", "key must be a string", 1, 2},
        {"{,}", "key must be a string", 1, 2},
        {"[,1]", "expected value", 1, 2},
        {"x", "expected value", 1, 1},
    };
    for (const Context& context : contexts()) {
        SCOPED_TRACE(context.label);
        for (const Fault& f : faults) {
            // An oversized number is well-formed JSON, so contexts that pass over the value accept
            // it. The inbox contexts do not pass over it and report it.
            if (context.passes_over && f.description == "number out of range") {
                // Well-formed JSON, ignored where it stands.
                EXPECT_EQ(context.error(context.prefix + f.value + context.suffix), std::nullopt) << f.value;
                continue;
            }
            const std::size_t column = f.line == 1 ? context.prefix.size() + f.column : f.column;
            const std::string expected =
                f.description + " at line " + std::to_string(f.line) + " column " + std::to_string(column);
            EXPECT_EQ(context.error(context.prefix + f.value).value_or("accepted"), expected) << f.value;
        }
    }
}

TEST(JsonReadings, NestingOf128LevelsIsReadAndTheNextBracketRefused)
{
    for (const Context& context : contexts()) {
        SCOPED_TRACE(context.label);
        // 128 levels in all, counting the brackets the context itself opens.
        const auto levels = static_cast<std::size_t>(128 - context.depth);
        const std::string deepest = context.prefix + std::string(levels, '[') + std::string(levels, ']') + context.suffix;
        EXPECT_EQ(context.error(deepest), std::nullopt);
        const std::string one_more = context.prefix + std::string(levels + 1, '[');
        // The 129th bracket is refused at its own column. With the prefix {"note":  (9 characters)
        // and depth 1, 127 brackets read and the 128th added one is refused at column 9 + 128 =
        // 137.
        EXPECT_EQ(context.error(one_more).value_or("accepted"),
                  "recursion limit exceeded at line 1 column " + std::to_string(context.prefix.size() + levels + 1));
    }
}

// Damaged values, passed over by the register and by the inbox, fail exactly as the whole
// reader fails on the same text, or are accepted by both.
TEST(JsonReadings, PassedOverValuesFailAsTheWholeReaderOnDamagedTexts)
{
    // The value holds escapes, a surrogate pair, numbers including an integer past the unsigned
    // 64-bit range, literals and nesting, so damage can break any of them.
    const std::string value =
        R"([{"a": "x\u00e8\ud83d\ude00\n\t", "b": [1, -2.5e3, 0.5, -0, 18446744073709551616, true, false, null],)"
        "\n" R"( "c": {}, "d": [[{"e": "\/"}]]}, "fine"])";
    const std::string bytes = "{}[]\",:\\0-e.ntfu \n\x01\xC3" "9d";
    const std::string register_prefix = R"({"note": )";
    const std::string inbox_prefix = R"([{"nota": )";
    std::mt19937 random(20260803);
    for (int round = 0; round < 4000; ++round) {
        const std::string text = damaged(value, bytes, random);
        const std::string in_register = register_prefix + text + "}";
        const auto whole = parse_json(in_register);
        const auto read = read_state(in_register);
        // A number too large for a double is no fault where the register passes over it.
        if (whole || !whole.error().starts_with("number out of range")) {
            EXPECT_EQ(read ? "accepted" : read.error(), whole ? "accepted" : whole.error()) << text;
        }

        const std::string in_inbox = inbox_prefix + text + "}]";
        const auto whole_inbox = parse_json(in_inbox);
        // The inbox reports the whole reader's JSON fault unchanged, including out-of-range
        // numbers under an unknown key.
        EXPECT_EQ(read_operations(in_inbox, 1000).json_error.value_or("accepted"),
                  whole_inbox ? "accepted" : whole_inbox.error())
            << text;
    }
}

}  // namespace
}  // namespace velmora
