/*
 * Turns JSON text into a JsonValue tree, and builds the texts that describe or write JSON values.
 * parse_json checks the UTF-8 first, then runs the recursive parse_value on one Reader and calls
 * reader.end once the value is read. Any JsonReadError thrown along the way becomes the failed
 * Result's text. The unexpected_* functions name a value's kind and content for messages.
 * append_json_string writes a quoted, escaped string.
 */
#include "compliance/json/json.h"

#include "compliance/json/json_reader.h"
#include "platform/os_error.h"

namespace velmora {

namespace {

using json_reader::JsonReadError;
using json_reader::Reader;

// Recursion here is bounded by the nesting limit that Reader::enter enforces.
JsonValue parse_value(Reader& reader)
{
    // A default JsonValue stands for null, so the "null" case returns it unchanged.
    JsonValue value;
    const int peeked = reader.parse_whitespace();
    switch (peeked) {
    case json_reader::end_of_text: throw reader.peek_error("EOF while parsing a value");
    case 'n':
        reader.eat();
        reader.parse_ident("ull");
        return value;
    case 't':
    case 'f':
        reader.eat();
        // The first letter is already eaten, so only the rest of the word is checked: "rue" after
        // 't', "alse" after 'f'.
        reader.parse_ident(peeked == 't' ? "rue" : "alse");
        value.kind = JsonKind::boolean;
        value.boolean = peeked == 't';
        return value;
    case '"':
        reader.eat();
        value.kind = JsonKind::string;
        reader.parse_string(value.text);
        return value;
    case '[': {
        // enter raises the nesting depth that bounds the recursion, and leave lowers it again
        // before the closing bracket is checked.
        reader.enter();
        reader.eat();
        value.kind = JsonKind::array;
        bool first = true;
        while (reader.has_next_element(first)) value.items.push_back(parse_value(reader));
        reader.leave();
        reader.end_seq();
        return value;
    }
    case '{': {
        reader.enter();
        reader.eat();
        value.kind = JsonKind::object;
        bool first = true;
        while (reader.has_next_key(first)) {
            JsonMember member;
            reader.parse_string(member.key);
            reader.parse_object_colon();
            member.value = parse_value(reader);
            value.members.push_back(std::move(member));
        }
        reader.leave();
        reader.end_map();
        return value;
    }
    default:
        break;
    }
    // Only a minus sign or a digit can start a number; any other character here fails the parse.
    if (peeked != '-' && (peeked < '0' || peeked > '9')) throw reader.peek_error("expected value");
    // The start is taken before the minus sign is eaten, so the text keeps the number exactly as
    // written, e.g. "-12.50" with its trailing zero.
    const std::size_t start = reader.index();
    const bool positive = peeked != '-';
    // The sign is eaten here and passed to parse_number as `positive`, so parse_number starts at
    // the digits.
    if (!positive) reader.eat();
    const json_reader::Number n = reader.parse_number(positive);
    value.text = std::string(reader.text().substr(start, reader.index() - start));
    switch (n.kind) {
    case json_reader::NumberKind::unsigned_integer:
        value.kind = JsonKind::unsigned_integer;
        value.unsigned_value = n.unsigned_value;
        break;
    case json_reader::NumberKind::negative_integer:
        value.kind = JsonKind::negative_integer;
        value.negative_value = n.negative_value;
        break;
    case json_reader::NumberKind::floating:
        value.kind = JsonKind::floating;
        value.float_value = n.float_value;
        break;
    }
    return value;
}

}  // namespace

Result<JsonValue> parse_json(std::string_view text)
{
    // Invalid UTF-8 fails before any parsing, with invalid_utf8_text as the whole reason.
    if (!is_valid_utf8(text)) return Result<JsonValue>::fail(std::string(invalid_utf8_text));
    Reader reader(text);
    try {
        JsonValue value = parse_value(reader);
        // Called after the value is read; a JsonReadError from it fails the parse just as one from
        // the value does.
        reader.end();
        return Result<JsonValue>::ok(std::move(value));
    } catch (const JsonReadError& error) {
        return Result<JsonValue>::fail(error.text());
    }
}

std::string unexpected_float_text(double value)
{
    return "floating point `" + json_reader::float_text(value) + "`";
}

std::string unexpected_string_text(std::string_view value)
{
    return "string " + json_reader::debug_quoted(value);
}

std::string unexpected_text(const JsonValue& value)
{
    switch (value.kind) {
    case JsonKind::null: return "null";
    // E.g. an unsigned integer 5 gives "integer `5`", and a string gives "string " followed by its
    // debug-quoted text.
    case JsonKind::boolean: return value.boolean ? "boolean `true`" : "boolean `false`";
    case JsonKind::unsigned_integer: return "integer `" + std::to_string(value.unsigned_value) + "`";
    case JsonKind::negative_integer: return "integer `" + std::to_string(value.negative_value) + "`";
    case JsonKind::floating: return unexpected_float_text(value.float_value);
    case JsonKind::string: return unexpected_string_text(value.text);
    case JsonKind::array: return "sequence";
    case JsonKind::object: return "map";
    }
    // Reached only for a kind outside the enumeration.
    return {};
}

void append_json_string(std::string& out, std::string_view value)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    const std::size_t n = value.size();
    for (;;) {
        // Bytes that plain_run passes over are copied in one append, and only the byte after the
        // run is escaped.
        const std::size_t run = json_reader::plain_run(value.data() + i, n - i);
        out.append(value.data() + i, run);
        i += run;
        if (i == n) break;
        const auto c = static_cast<unsigned char>(value[i++]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.push_back('"');
}

bool is_valid_utf8(std::string_view text) { return platform::valid_utf8(text); }

}  // namespace velmora
