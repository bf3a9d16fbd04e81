/*
 * Tests the register's JSON reader and writer and the reader of inbox operations. serialize_state
 * must write exactly the bytes of the golden data file, and read_state must turn those bytes back
 * into an equal AppState. read_state also accepts both the object and the array form, missing and
 * ignored keys, CRLF line ends and a final line feed. Each refusal must carry the reader's message
 * with a line and column, and a seeded mutation loop checks that damaged text is either read and
 * round-trips or is refused at a place inside the text. Inbox operations go through parse_json and
 * then read_operations, and their refusals carry no position.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "compliance/register_json.h"

namespace velmora {
namespace {

// Opens the file in binary mode so line ends stay byte for byte. If the file is missing, the
// stream copies nothing and the result is empty, which the golden test catches with
// ASSERT_FALSE(golden.empty()).
std::string read_data_file(const std::string& name)
{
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
    // The second project has an empty name and a zero time, so the golden bytes also fix how empty
    // values are written.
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
    // This is the largest value a uint64 holds, so the golden text proves it is written and read
    // back without loss; one more than this is refused as a floating point number further down.
    second.createdAt = 18446744073709551615u;
    second.operationalYes = true;
    second.evidenceCoverage = 255;
    state.assessments = {first, second};

    EventRecord allowed;
    allowed.occurredAt = 1785628800;
    allowed.sourceFile = "assistente-clienti.json";
    // The positional order is the one in input_keys: affectsPerson comes second and labelled last,
    // as the accepted array case with absent_oversight shows.
    allowed.input = {"assistente-clienti", false, std::nullopt, true, true, false, std::nullopt};
    allowed.verdict = "CONSENTITO";
    allowed.operationalYes = true;
    allowed.severity = "low";
    allowed.report =
        "RISULTATO: SÌ\nDECISIONE: Operazione consentita\nMotivo: nessuna regola attiva violata.\n"
        "Azione: salvare il controllo e procedere.";
    EventRecord escaped;
    escaped.sourceFile = "a/b\\c \"d\".json";
    // Tab, CR, LF, backspace, form feed and the bytes 0x01, 0x1f and 0x7f, together with the
    // slash, backslash and quotes in sourceFile, fix in the golden file how each of them is
    // escaped.
    escaped.input.system = "tab\there\r\n\b\f\x01\x1f\x7f end";
    escaped.verdict = "ATTENZIONE";
    escaped.severity = "high";
    // Non-ASCII text (a middle dot and curly quotes) must pass through the writer and reader
    // unchanged.
    escaped.reasons = {"prima", "seconda · “citata”"};
    state.events = {allowed, escaped};
    return state;
}

TEST(RegisterText, WritesTheGoldenBytesAndReadsThemBack)
{
    const std::string golden = read_data_file("register-golden.json");
    ASSERT_FALSE(golden.empty());
    const AppState state = golden_register();
    // The whole text is compared, so any change in spacing, key order or escaping fails here, and
    // the data file has to change with the writer.
    EXPECT_EQ(serialize_state(state), golden);

    auto read = read_state(golden);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), state);
}

TEST(RegisterText, DefaultRegisterIsWrittenWithEmptyListsOnTheKeyLine)
{
    // With nothing in them, the lists are written as [] on the key's own line, with a two-space
    // indent and no final line feed.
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
    // Builds the CRLF variant by putting a '\r' before every '\n'.
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // All three variants must give the same state, so a final LF and a CR before each LF are read
    // as whitespace.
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

// Starts from default_state, so each expected value names only the fields that differ from the
// defaults.
AppState with(auto change)
{
    AppState state = default_state();
    change(state);
    return state;
}

TEST(RegisterText, AcceptsBothFormsMissingKeysAndIgnoredKeys)
{
    EventInput absent_oversight{"s", true, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
    // "{}" keeps every default, yet a settings object that is present but lacks activeModule
    // leaves it empty, not "ai-act": missing fields inside a given object take their empty value.
    // The array forms fill fields in order, so "[3]" sets only the version.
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
        // An unknown key is passed over everywhere but inside an operation's input.
        {R"({"note": [1, {"x": [null, -2.5e3, "\ud83d\ude00"]}], "settings": {"note": 1},
             "projects": [{"note": {}, "name": "p", "note": 2}],
             "assessments": [{"note": true, "answers": {"is_ai": true, "is_ai": false}}],
             "events": [{"note": "", "input": {"system": "s", "affectsPerson": true, "humanOversight": null,
                                                "labelled": false}}]})",
         with([&](AppState& s) {
             // Settings held only an unknown key, so activeModule still becomes empty.
             s.settings.activeModule = "";
             s.projects = {{"p", 0}};
             Assessment a;
             // The later of the two is_ai values wins inside answers, while the repeated unknown
             // "note" key of the project is passed over.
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
    // ASSERT stops at the first case that fails to read, and the text is printed with the reader's
    // message.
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

const std::string input_keys =
    "one of `system`, `affectsPerson`, `humanOversight`, `aiInteraction`, `disclosure`, `publicAiContent`, "
    "`labelled`";

TEST(RegisterText, RefusesWithTheReadersMessageAndPosition)
{
    // The column is that of the last character read, so the duplicate version is placed after its
    // closing quote (24), or after the spaces before the colon (27). A byte order mark is not
    // skipped, and an integer over 255 is refused for a u8. The recursion case puts 127 '[' after
    // the 9 characters of the prefix, so the error falls at column 136.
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
        {R"({"version": -0})", "invalid type: floating point `-0.0`, expected u8 at line 1 column 14"},
        {R"({"version": {}})", "invalid type: map, expected u8 at line 1 column 12"},
        {R"({"version": "3"})", "invalid type: string \"3\", expected u8 at line 1 column 15"},
        {R"({"projects": [{"createdAt": -1}]})", "invalid value: integer `-1`, expected u64 at line 1 column 30"},
        {R"({"projects": [{"createdAt": 18446744073709551616}]})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 48"},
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
        {R"({"note": [1,]})", "expected value at line 1 column 13"},
        {R"({"note": {"a": 1,}})", "key must be a string at line 1 column 18"},
        {R"({"note": tru})", "expected ident at line 1 column 13"},
        {R"({"note": "\q"})", "invalid escape at line 1 column 12"},
        {"{\"a\": \"\xff\"}", "stream did not contain valid UTF-8"},
        {"{\"note\": " + std::string(127, '[') + std::string(127, ']') + "}",
         "recursion limit exceeded at line 1 column 136"},
    };
    for (const auto& c : cases) {
        auto read = read_state(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

// Damaged copies of the golden text: each is either read (and then written and read back the
// same) or refused with a place that lies inside the text.
TEST(RegisterText, DamagedTextsAreReadOrRefusedAtAPlaceInsideTheText)
{
    const std::string golden = read_data_file("register-golden.json");
    // Each edit takes its byte from this set.
    const std::string bytes = "{}[]\",:\\0-e.ntf \n\x01\xC3\xFF" "9u";
    const std::regex place(" at line ([0-9]+) column ([0-9]+)$");
    // A fixed seed gives the same 3000 damaged texts on every run, so a failure repeats.
    std::mt19937 random(20260802);
    int read_count = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = golden;
        // Makes one to three edits per round: replace, delete, insert or cut the text at a random
        // position. The loop stops early if the text becomes empty, since the modulo needs a size
        // above zero.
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
        const auto read = read_state(text);
        if (read) {
            ++read_count;
            // A text that was read must also survive a write and a second read unchanged.
            const auto again = read_state(serialize_state(read.value()));
            ASSERT_TRUE(again) << text;
            EXPECT_EQ(again.value(), read.value()) << text;
            continue;
        }
        // This message is the only one checked here that carries no place, so it is skipped.
        if (read.error() == "stream did not contain valid UTF-8") continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(read.error(), m, place)) << read.error();
        const std::size_t line = std::stoul(m[1]);
        const std::size_t column = std::stoul(m[2]);
        std::vector<std::size_t> lengths;
        std::istringstream lines(text + "\n");
        for (std::string l; std::getline(lines, l);) lengths.push_back(l.size());
        ASSERT_GE(line, 1u) << read.error();
        ASSERT_LE(line, lengths.size()) << read.error();
        // The column may equal the line's length, because errors at the end of input point just
        // past the last character.
        EXPECT_LE(column, lengths[line - 1]) << read.error() << "\n" << text;
    }
    // At least one damaged text must be read, so the round-trip branch is really exercised.
    EXPECT_GT(read_count, 0);
}

TEST(RegisterText, AcceptsNestingJustBelowTheLimit)
{
    // With the outer object, 126 arrays are the deepest nesting accepted, one level below the
    // refused case.
    const std::string deep = "{\"note\": " + std::string(126, '[') + std::string(126, ']') + "}";
    EXPECT_TRUE(read_state(deep));
}

// ---------------------------------------------------------------- inbox operations

Result<std::vector<EventInput>> operations(std::string_view text)
{
    // Parse errors get the "JSON: " prefix. read_operations works on an already parsed value,
    // which is why its refusals have no line or column.
    auto parsed = parse_json(text);
    if (!parsed) return Result<std::vector<EventInput>>::fail("JSON: " + parsed.error());
    return read_operations(parsed.value());
}

TEST(InboxOperations, ReadsOneOperationOrAnArrayOfThem)
{
    struct Case {
        const char* text;
        std::vector<EventInput> expected;
    };
    const EventInput only_system{"a", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // A short array fills the missing fields as absent, and "{}" gives an empty system. A repeated
    // key keeps the later value here, whereas read_state refuses a duplicate field, because
    // parse_json has already merged the object.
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
    // An array with more than seven elements is refused. The unknown-key case reports alpha though
    // zeta comes first in the text, because the check follows the parsed object's key order.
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
        // Keys are taken in the order of the parsed object's keys, not of the file.
        {R"({"zeta": 1, "alpha": 2})", "unknown field `alpha`, expected " + input_keys},
    };
    for (const auto& c : cases) {
        auto read = operations(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error) << c.text;
    }
}

}  // namespace
}  // namespace velmora
