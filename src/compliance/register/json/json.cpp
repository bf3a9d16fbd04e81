#include "compliance/register/json/json.h"

#include "compliance/register/json/json_reader.h"
#include "platform/os_error.h"

namespace velmora {

namespace {

using json_reader::JsonReadError;
using json_reader::Reader;

}  // namespace

Result<JsonValue> parse_json(std::string_view text)
{
    if (!is_valid_utf8(text)) return Result<JsonValue>::fail(std::string(invalid_utf8_text));
    Reader reader(text);
    try {
        JsonValue value = reader.parse_value(json_reader::Keep::all);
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
    case JsonKind::boolean: return value.boolean ? "boolean `true`" : "boolean `false`";
    case JsonKind::unsigned_integer: return "integer `" + std::to_string(value.unsigned_value) + "`";
    case JsonKind::negative_integer: return "integer `" + std::to_string(value.negative_value) + "`";
    case JsonKind::wide_integer: return "integer `" + value.text + "`";
    case JsonKind::floating: return unexpected_float_text(value.float_value);
    case JsonKind::string: return unexpected_string_text(value.text);
    case JsonKind::array: return "sequence";
    case JsonKind::object: return "map";
    }
    return {};
}

void append_json_string(std::string& out, std::string_view value)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t i = 0;
    const std::size_t n = value.size();
    for (;;) {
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
