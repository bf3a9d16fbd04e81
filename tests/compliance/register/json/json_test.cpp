/*
 * Tests the JSON reader and writer. parse_json returns either a value tree or an error text naming
 * the problem and its line and column. Objects keep member order and duplicate keys, and nesting
 * is limited to 128 levels. Numbers keep their kind and written text, and unexpected_text and
 * unexpected_string_text describe values in the reader's wording. is_valid_utf8 is checked at
 * every alignment against its sixteen-byte steps. append_json_string escapes only quotes,
 * backslashes and bytes below 0x20, at any offset of a long text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "compliance/register/json/json.h"

namespace velmora {
namespace {

// Pairs an input that must fail with its exact error text.
struct Refused {
    std::string text;
    std::string error;
};

TEST(JsonReader, RefusesSyntaxWithTheReadersMessageAndPosition)
{
    const Refused cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF" "1", "expected value at line 1 column 1"},
        {"x", "expected value at line 1 column 1"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"[1]\n\n x", "trailing characters at line 3 column 2"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[,1]", "expected value at line 1 column 2"},
        {"{", "EOF while parsing an object at line 1 column 1"},
        {R"({"a")", "EOF while parsing an object at line 1 column 4"},
        {R"({"a" 1})", "expected `:` at line 1 column 6"},
        {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
        {R"({"a":1,})", "trailing comma at line 1 column 8"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({,})", "key must be a string at line 1 column 2"},
        {R"("abc)", "EOF while parsing a string at line 1 column 4"},
        {R"("\)", "EOF while parsing a string at line 1 column 2"},
        {R"("\x")", "invalid escape at line 1 column 3"},
        {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
        {R"("\u12g4")", "invalid escape at line 1 column 7"},
        {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
        {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
        {R"("\ud800)", "EOF while parsing a string at line 1 column 7"},
        {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"1e99999999999", "number out of range at line 1 column 12"},
        {std::string(129, '['), "recursion limit exceeded at line 1 column 129"},
        {"[{\"a\": " + std::string(127, '['), "recursion limit exceeded at line 1 column 134"},
        {"[\"\xC3\"]", "stream did not contain valid UTF-8"},
        {"\xED\xA0\x80", "stream did not contain valid UTF-8"},
    };
    // Every case must fail; the error text is compared only after that.
    for (const auto& c : cases) {
        auto parsed = parse_json(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

// Integers fit unsigned 64-bit up to 18446744073709551615 and signed down to -9223372036854775808,
// and beyond that become wide_integer. "-0" counts as unsigned and is described as 0. Floats print
// in plain form with ".0" up to 1e15 and switch to an exponent from 1e16. Small floats show
// 0.00001 plainly but 1.5e-7 with an exponent. Underflow becomes 0.0, while 1e400 fails as out of
// range.
TEST(JsonReader, KeepsNumberKindsAndWrittenForm)
{
    struct Case {
        const char* text;
        JsonKind kind;
        std::string described;
    };
    const Case cases[] = {
        {"0", JsonKind::unsigned_integer, "integer `0`"},
        {"18446744073709551615", JsonKind::unsigned_integer, "integer `18446744073709551615`"},
        {"18446744073709551616", JsonKind::wide_integer, "integer `18446744073709551616`"},
        {"123456789012345678901234567890", JsonKind::wide_integer, "integer `123456789012345678901234567890`"},
        {"-1", JsonKind::negative_integer, "integer `-1`"},
        {"-9223372036854775808", JsonKind::negative_integer, "integer `-9223372036854775808`"},
        {"-9223372036854775809", JsonKind::wide_integer, "integer `-9223372036854775809`"},
        {"-0", JsonKind::unsigned_integer, "integer `0`"},
        {"-0.0", JsonKind::floating, "floating point `-0.0`"},
        {"18446744073709551616.0", JsonKind::floating, "floating point `1.8446744073709552e19`"},
        {"3.0", JsonKind::floating, "floating point `3.0`"},
        {"1e3", JsonKind::floating, "floating point `1000.0`"},
        {"1E+3", JsonKind::floating, "floating point `1000.0`"},
        {"1e15", JsonKind::floating, "floating point `1000000000000000.0`"},
        {"1e16", JsonKind::floating, "floating point `1e16`"},
        {"123.456", JsonKind::floating, "floating point `123.456`"},
        {"0.1", JsonKind::floating, "floating point `0.1`"},
        {"1e-5", JsonKind::floating, "floating point `0.00001`"},
        {"1.5e-7", JsonKind::floating, "floating point `1.5e-7`"},
        {"2.5e300", JsonKind::floating, "floating point `2.5e300`"},
        {"1e-400", JsonKind::floating, "floating point `0.0`"},
        {"0e99999999999", JsonKind::floating, "floating point `0.0`"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_json(c.text);
        ASSERT_TRUE(parsed) << c.text << " " << parsed.error();
        EXPECT_EQ(parsed.value().kind, c.kind) << c.text;
        // Whatever the kind, the text field keeps the number exactly as written, "-0" included.
        EXPECT_EQ(parsed.value().text, c.text);
        EXPECT_EQ(unexpected_text(parsed.value()), c.described) << c.text;
    }
}

TEST(JsonReader, BuildsTreesKeepingMemberOrderAndDuplicates)
{
    auto parsed = parse_json(" {\"b\": [true, null, \"\\u00e8\\ud83d\\ude00\"], \"a\": {}, \"b\": false}\r\n");
    ASSERT_TRUE(parsed) << parsed.error();
    const JsonValue& v = parsed.value();
    ASSERT_EQ(v.kind, JsonKind::object);
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].key, "b");
    EXPECT_EQ(v.members[1].key, "a");
    EXPECT_EQ(v.members[2].key, "b");
    const auto& items = v.members[0].value.items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].boolean);
    EXPECT_EQ(items[1].kind, JsonKind::null);
    EXPECT_EQ(items[2].text, "è\xF0\x9F\x98\x80");
    EXPECT_EQ(v.members[1].value.kind, JsonKind::object);
    EXPECT_FALSE(v.members[2].value.boolean);

    // 128 levels is the deepest accepted nesting.
    EXPECT_TRUE(parse_json(std::string(128, '[') + std::string(128, ']')));
}

TEST(JsonReader, DescribesStringsAsTheReaderQuotesThem)
{
    EXPECT_EQ(unexpected_string_text("x"), "string \"x\"");
    EXPECT_EQ(unexpected_string_text("a\"b\\c\n\t\r"), "string \"a\\\"b\\\\c\\n\\t\\r\"");
    EXPECT_EQ(unexpected_string_text(std::string("\0\x01\x7f", 3)), "string \"\\0\\u{1}\\u{7f}\"");
    EXPECT_EQ(unexpected_string_text("'SÌ' — ok"), "string \"'SÌ' — ok\"");
}

// Each sequence at every place against the sixteen-byte steps of the check, and at the very end.
TEST(Utf8Check, SequencesAreJudgedAlikeWhereverTheyFall)
{
    // The invalid entries cover a truncated lead byte, a lone continuation byte, overlong forms, a
    // bad continuation byte, an encoded surrogate, a code point above U+10FFFF and a lead byte of
    // F5.
    const std::pair<std::string, bool> sequences[] = {
        {"\xC2\xB7", true},         {"\xC3\x8C", true},          {"\xE2\x80\x94", true},
        {"\xEF\xBF\xBD", true},    {"\xF0\x9F\x98\x80", true}, {"\xF4\x8F\xBF\xBF", true},
        {"\xC3", false},            {"\x80", false},             {"\xC0\x80", false},
        {"\xC2\x41", false},        {"\xE0\x80\x80", false},    {"\xE2\x80\x41", false},
        {"\xE2\x80", false},        {"\xED\xA0\x80", false},    {"\xF4\x90\x80\x80", false},
        {"\xF5\x80\x80\x80", false},
    };
    for (const auto& [sequence, valid] : sequences) {
        // Offsets 0 to 33 move each sequence across two sixteen-byte boundaries. The twenty
        // trailing bytes put it inside a full block rather than in the tail.
        for (std::size_t before = 0; before <= 33; ++before) {
            const std::string text = std::string(before, 'a') + sequence;
            EXPECT_EQ(is_valid_utf8(text), valid) << before;
            EXPECT_EQ(is_valid_utf8(text + std::string(20, 'b')), valid) << before;
        }
    }
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires)
{
    using namespace std::string_literals;
    // The s suffix keeps the final NUL in the string; DEL, "/" and "È" must come out unescaped.
    const std::string value = "q\" b\\ \b\f\n\r\t \x01\x1f\x7f / È\0"s;
    std::string out;
    append_json_string(out, value);
    EXPECT_EQ(out, std::string("\"q\\\" b\\\\ \\b\\f\\n\\r\\t \\u0001\\u001f\x7f / È\\u0000\""));
    // Reading the output back must give the exact original bytes, NUL included.
    auto back = parse_json(out);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value().text, value);
}

TEST(JsonWriter, EscapesTheSameWhereverTheByteFallsInALongText)
{
    // Long texts are looked at in blocks: a byte to escape must be found at every offset of a
    // block and of the tail after the last one, and bytes next to the escaped ranges must not be.
    struct Written {
        char byte;
        std::string_view as;
    };
    const Written cases[] = {
        {'"', "\\\""},      {'\\', "\\\\"},       {'\n', "\\n"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001f"},
        {'\0', "\\u0000"}, {' ', " "},          {'!', "!"},   {'[', "["},           {'\x7f', "\x7f"},
        {'\xc3', "\xc3"},
    };
    for (const auto& c : cases) {
        // Lengths up to 41 cover two full sixteen-byte blocks plus every tail length, with the
        // byte placed at each offset.
        for (std::size_t length = 1; length <= 41; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string value(length, 'a');
                value[at] = c.byte;
                const std::string expected =
                    "\"" + std::string(at, 'a') + std::string(c.as) + std::string(length - at - 1, 'a') + "\"";
                // The output starts as "x" to prove the function appends and keeps what is already
                // there.
                std::string out = "x";
                append_json_string(out, value);
                ASSERT_EQ(out, "x" + expected) << "byte " << int(c.byte) << " at " << at << " of " << length;
            }
        }
    }
    // Every byte of a long text to escape: the most room a text can take.
    const std::string controls(40, '\x02');
    std::string out;
    append_json_string(out, controls);
    std::string expected = "\"";
    for (int i = 0; i < 40; ++i) expected += "\\u0002";
    EXPECT_EQ(out, expected + "\"");
}

}  // namespace
}  // namespace velmora
