#pragma once

// The project's own JSON reader and writer. The reader stops at the first fault with a one-line
// description followed by " at line {L} column {C}" (line from 1, column in bytes within the line
// up to where the reader stopped), the wording and positions the register's rules fix.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/result.h"

namespace velmora {

// Deepest nesting of arrays and objects that a reader accepts; one more is
// "recursion limit exceeded".
inline constexpr int json_max_depth = 128;

// The error of text that is not valid UTF-8.
inline constexpr std::string_view invalid_utf8_text = "stream did not contain valid UTF-8";

enum class JsonKind {
    null, boolean, unsigned_integer, negative_integer, wide_integer, floating, string, array, object
};

struct JsonMember;

// A parsed value. Numbers keep their kind: an integer from 0 to 2^64-1 (unsigned, "-0" too), a
// negative integer that fits 64 bits (negative), any other integer literal (wide, known by its
// digits), anything with a fraction or exponent a float; `text` holds the number as written.
// Objects keep their members in order, duplicate keys included.
struct JsonValue {
    JsonKind kind = JsonKind::null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;
    std::string text;  // the string's value, or the number as written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// One JSON value with only whitespace around it (strict RFC 8259). Invalid UTF-8 fails with
// `invalid_utf8_text`, without position.
Result<JsonValue> parse_json(std::string_view text);

// What the reader calls a value in "invalid type: {}, expected {}": "null", "boolean `true`",
// "integer `-1`", "floating point `3.0`", "string \"x\"", "sequence", "map".
std::string unexpected_text(const JsonValue& value);
std::string unexpected_float_text(double value);
std::string unexpected_string_text(std::string_view value);

// Appends `value` as a JSON string in double quotes: \" \\ \b \t \n \f \r, other control
// characters as \u00xx, everything else (also "/", U+007F and non-ASCII) as its own bytes.
void append_json_string(std::string& out, std::string_view value);

// The most bytes a value of `size` bytes takes as a JSON string: every byte as "\u00xx", and
// the quotes.
constexpr std::size_t json_string_room(std::size_t size) { return size * 6 + 2; }

// Writes `value` as append_json_string does, at `out`, which must have json_string_room(
// value.size()) bytes of room; gives the end of what was written.
char* put_json_string(char* out, std::string_view value);

bool is_valid_utf8(std::string_view text);

}  // namespace velmora
