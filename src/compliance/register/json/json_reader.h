#pragma once

// The byte-level JSON reader shared by parse_json and the register reader. It keeps only an
// index into the text; a position (line from 1, column in bytes) is worked out when an error
// needs one. Errors are thrown as JsonReadError and turned into texts by the callers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "compliance/register/json/json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::json_reader {

struct JsonReadError {
    std::string description;
    bool positioned = false;
    std::size_t line = 0;
    std::size_t column = 0;

    // "{description} at line {L} column {C}", or the description alone when it has no place.
    std::string text() const;
};

// An integer literal stays an integer whatever its size: one beyond 64 bits is `wide`, known by
// its written digits only. "-0" is the integer 0.
enum class NumberKind { unsigned_integer, negative_integer, wide_integer, floating };

struct Number {
    NumberKind kind = NumberKind::unsigned_integer;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;
    std::string_view written;  // the number as it stands in the text
};

// What "invalid type" and "invalid value" call a number: "integer `-1`", "floating point `3.0`".
std::string unexpected_number_text(const Number& number);

// How much of a value parse_value builds: all of it, only a scalar (an array or object is
// walked through and gives its kind alone), or nothing.
enum class Keep { all, scalar, nothing };

inline constexpr int end_of_text = -1;

inline std::uint64_t load8(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Length of the plain run at the start of `bytes`: up to the first byte that ends it in a JSON
// string (below 0x20, '"' or '\\'), or all of them. Texts are mostly plain, so they are
// looked at sixteen bytes at a time.
inline std::size_t plain_run(const char* bytes, std::size_t size)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(chunk, last_control), last_control);
        const __m128i stops =
            _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
        const int mask = _mm_movemask_epi8(stops);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == '"' || c == '\\') return i;
    }
    return size;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Numbers in values that are passed over (Keep::nothing) may be too large for a double:
    // the register's records ignore such values, whatever they hold.
    void accept_any_number_passed_over() { any_number_passed_over_ = true; }

    std::size_t index() const { return index_; }
    std::string_view text() const { return text_; }

    // Skips whitespace and gives the next byte without taking it, or end_of_text.
    int parse_whitespace();
    int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : end_of_text; }
    int peek_or_null() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : 0; }
    void eat() { ++index_; }
    int next_char() { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_++]) : end_of_text; }

    // An error placed where the reader stands, or one byte further (the byte it looked at).
    JsonReadError error(std::string_view description) const;
    JsonReadError peek_error(std::string_view description) const;
    // Gives a place to an error that has none yet, at the reader's current index.
    void place(JsonReadError& error) const;

    // The rest of "null", "true" or "false" after its first byte.
    void parse_ident(std::string_view rest);
    // A number; for a negative one the '-' has already been taken. A number too large for a
    // double is "number out of range", unless it is `passed_over`: a value nothing reads is
    // well-formed JSON of any kind, and is then ignored.
    Number parse_number(bool positive, bool passed_over = false);
    // A string whose opening quote has already been taken; its value is appended to `out`.
    void parse_string(std::string& out) { read_string(&out); }
    // One value of any kind. Every value, built or passed over, goes through here, so the same
    // faults give the same texts and places wherever they stand.
    JsonValue parse_value(Keep keep);
    void skip_value() { parse_value(Keep::nothing); }

    // The reader will not look at the bytes before `index` again (the caller may let them go):
    // what a later error's position needs of them is kept now.
    void forget_before(std::size_t index);

    // Opening and closing of an array or object, bounded by the nesting limit; `enter` is called
    // while the reader still stands on the bracket.
    void enter();
    void leave() { --depth_; }

    // After an array: "]" or the reader's errors.
    void end_seq();
    // After an object: "}" or the reader's errors.
    void end_map();
    // Only whitespace may follow the whole value.
    void end();

    // Inside an array: whether another element follows (taking its comma).
    bool has_next_element(bool& first);
    // Inside an object: whether another key follows (taking its comma and the opening quote);
    // the key is then read with parse_string.
    bool has_next_key(bool& first);
    void parse_object_colon();

    // What the side effects of closing an array or object after a failed visit would leave.
    void skip_close(char bracket);

private:
    struct Position {
        std::size_t line;
        std::size_t column;
    };
    Position position_of(std::size_t index) const;
    void skip_plain();
    // `out` may be null: the string is checked and its value dropped.
    void read_string(std::string* out);
    void parse_escape(std::string* out);
    void parse_unicode_escape(std::string* out);
    unsigned decode_hex_escape();
    double float_from(std::size_t start, bool passed_over);

    std::string_view text_;
    std::size_t index_ = 0;
    int depth_ = 0;
    bool any_number_passed_over_ = false;
    // What forget_before kept: the end of the bytes forgotten, their line feeds, and the start
    // of the line they end in.
    std::size_t forgotten_ = 0;
    std::size_t lines_forgotten_ = 0;
    std::size_t line_start_ = 0;
};

// The reader's wording for a float in "floating point `{}`": shortest digits that read back,
// "3.0", "1000.0", "1e21", "1.5e-7".
std::string float_text(double value);
// The reader's wording for a text in "string {}": double quotes with \" \\ \n \r \t \0 and
// \u{..} escapes of characters that are not printable.
std::string debug_quoted(std::string_view value);

}  // namespace velmora::json_reader
