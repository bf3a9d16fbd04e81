/*
 * Implements the recursive-descent JSON reader behind parse_json. It reads text_ through the
 * cursor index_ and throws a JsonReadError for each fault, with one of the fixed messages below
 * and a 1-based line and byte column from position_of. parse_value dispatches on the first byte
 * after whitespace, and enter and leave bound the nesting. has_next_element, has_next_key,
 * end_seq, end_map and parse_object_colon choose which message a malformed list or object gets.
 * forget_before caches the line count of a prefix, so later positions scan only the bytes after
 * it.
 */
#include "compliance/register/json/json_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "compliance/register/json/json.h"

namespace velmora::json_reader {

namespace {

// These are the exact messages callers see, followed by " at line L column C" when positioned;
// changing a word changes the reported error text.
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view expected_colon = "expected `:`";
constexpr std::string_view expected_list_comma = "expected `,` or `]`";
constexpr std::string_view expected_object_comma = "expected `,` or `}`";
constexpr std::string_view expected_ident = "expected ident";
constexpr std::string_view expected_value = "expected value";
constexpr std::string_view invalid_escape = "invalid escape";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view number_out_of_range = "number out of range";
constexpr std::string_view control_character = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view key_must_be_string = "key must be a string";
constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
constexpr std::string_view trailing_comma = "trailing comma";
constexpr std::string_view trailing_characters = "trailing characters";
constexpr std::string_view end_of_hex_escape = "unexpected end of hex escape";
constexpr std::string_view recursion_limit = "recursion limit exceeded";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is not a hex digit, so decode_hex_escape can still read all four bytes
// before failing.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes a code point up to 0x10FFFF in one to four bytes; for example, U+00E8 becomes 0xC3 0xA8
// (0xC0 | 3, then 0x80 | 0x28).
void append_utf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The line feeds in `bytes`, sixteen bytes at a time: a register's text is left behind by
// the megabyte.
std::size_t count_line_feeds(std::string_view bytes)
{
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each byte lane counts its own line feeds (a match is -1) for up to 255 rounds; the lanes
    // are then summed.
    const __m128i line_feed = _mm_set1_epi8('\n');
    while (i + 16 <= bytes.size()) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 16 <= bytes.size(); ++round, i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, line_feed));
        }
        // _mm_sad_epu8 against zero adds the eight lanes of each half into a sum at the bottom of
        // that half; the two half sums are then added to the count.
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    // Counts the tail of fewer than sixteen bytes, or the whole text without SSE2, one byte at a
    // time.
    for (; i < bytes.size(); ++i) count += bytes[i] == '\n' ? 1 : 0;
    return count;
}

}  // namespace

std::string JsonReadError::text() const
{
    if (!positioned) return description;
    return description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Skips only space, line feed, tab and carriage return. Gives the next byte as 0 to 255 without
// consuming it, or end_of_text at the end.
int Reader::parse_whitespace()
{
    while (index_ < text_.size()) {
        const char c = text_[index_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++index_;
    }
    return end_of_text;
}

Reader::Position Reader::position_of(std::size_t index) const
{
    // Errors are placed where the reader stands or after it, never among forgotten bytes.
    index = std::max(index, forgotten_);
    const std::string_view before = text_.substr(forgotten_, index - forgotten_);
    const std::size_t lines = lines_forgotten_ + count_line_feeds(before);
    const std::size_t last = before.rfind('\n');
    const std::size_t column = last == std::string_view::npos ? index - line_start_ : before.size() - last - 1;
    return {lines + 1, column};
}

// Clamped to the cursor and ignored unless it moves past forgotten_, so calls take effect only in
// increasing order. The skipped part's line feeds are added to lines_forgotten_. line_start_ moves
// to the byte after the last of them, which position_of needs when no later line feed exists.
void Reader::forget_before(std::size_t index)
{
    index = std::min(index, index_);
    if (index <= forgotten_) return;
    const std::string_view part = text_.substr(forgotten_, index - forgotten_);
    lines_forgotten_ += count_line_feeds(part);
    if (const std::size_t last = part.rfind('\n'); last != std::string_view::npos) line_start_ = forgotten_ + last + 1;
    forgotten_ = index;
}

// Places the error at the cursor, just after the last byte consumed, so the column counts that
// byte.
JsonReadError Reader::error(std::string_view description) const
{
    const Position p = position_of(index_);
    return {std::string(description), true, p.line, p.column};
}

// Places the error one byte past the cursor, clamped to the text's end, so the column includes the
// byte that was only peeked.
JsonReadError Reader::peek_error(std::string_view description) const
{
    const Position p = position_of(std::min(text_.size(), index_ + 1));
    return {std::string(description), true, p.line, p.column};
}

// Gives a position at the cursor to an error thrown without one; an error already placed keeps its
// own.
void Reader::place(JsonReadError& error) const
{
    if (error.positioned) return;
    const Position p = position_of(index_);
    error.positioned = true;
    error.line = p.line;
    error.column = p.column;
}

// Matches the rest of a literal after its first byte. next_char consumes each byte before the
// test, so "nulx" fails with expected ident at column 4, and "nu" fails with EOF while parsing a
// value.
void Reader::parse_ident(std::string_view rest)
{
    for (const char expected : rest) {
        const int c = next_char();
        if (c == end_of_text) throw error(eof_value);
        if (c != static_cast<unsigned char>(expected)) throw error(expected_ident);
    }
}

// Counts the level before testing it, so 128 nested brackets pass and the 129th fails. Callers
// enter before eating the bracket, so peek_error places the failure on it; on one line of 129 "["
// that is column 129.
void Reader::enter()
{
    if (++depth_ > json_max_depth) throw peek_error(recursion_limit);
}

// Numbers follow the reader's own steps (where it stops, which fault it names); the value of a
// float is then taken from the digits as written, correctly rounded.
Number Reader::parse_number(bool positive, bool passed_over)
{
    // parse_value has already eaten a negative number's minus sign; starting one byte back keeps
    // the sign in `written`.
    const std::size_t start = positive ? index_ : index_ - 1;
    const int first = next_char();
    if (first == end_of_text) throw error(eof_value);
    std::uint64_t significand = 0;
    bool overflowed = false;
    if (first == '0') {
        // A leading zero may not be followed by a digit, so "01" fails with invalid number placed
        // on the 1.
        if (is_digit(peek_or_null())) throw peek_error(invalid_number);
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        while (is_digit(peek_or_null())) {
            const auto digit = static_cast<std::uint64_t>(peek_or_null() - '0');
            // Stops before significand * 10 + digit would pass 2^64-1. 18446744073709551615 still
            // fits; one more digit sets overflowed, and the rest of the integer part is then only
            // skipped and the number becomes wide.
            if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                overflowed = true;
                break;
            }
            eat();
            significand = significand * 10 + digit;
        }
        if (overflowed) {
            while (is_digit(peek_or_null())) eat();
        }
    } else {
        throw error(invalid_number);
    }

    bool is_float = false;
    // Stays true while every digit read, integer and fraction, is zero, so a huge exponent on a
    // zero gives zero rather than out of range.
    bool zero_significand = significand == 0 && !overflowed;
    if (peek_or_null() == '.') {
        is_float = true;
        eat();
        std::size_t digits = 0;
        while (is_digit(peek_or_null())) {
            if (peek_or_null() != '0') zero_significand = false;
            eat();
            ++digits;
        }
        // A point needs a digit after it. "1.x" gives invalid number and "1." at the end gives EOF
        // while parsing a value, both placed on the following byte.
        if (digits == 0) {
            if (peek() != end_of_text) throw peek_error(invalid_number);
            throw peek_error(eof_value);
        }
    }
    if (peek_or_null() == 'e' || peek_or_null() == 'E') {
        is_float = true;
        eat();
        bool positive_exponent = true;
        if (peek_or_null() == '+') {
            eat();
        } else if (peek_or_null() == '-') {
            eat();
            positive_exponent = false;
        }
        // The exponent needs at least one digit after its optional sign; next_char consumes that
        // byte, so the error position counts it.
        const int c = next_char();
        if (c == end_of_text) throw error(eof_value);
        if (!is_digit(c)) throw error(invalid_number);
        std::int32_t exponent = c - '0';
        while (is_digit(peek_or_null())) {
            eat();
            const int digit = text_[index_ - 1] - '0';
            // When the exponent would pass 2^31-1, a nonzero significand with a positive exponent
            // is out of range unless passed over. Every other case consumes the remaining digits
            // and gives a zero carrying the number's sign.
            if (exponent > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
                // An exponent beyond 32 bits: out of range, or zero.
                if (!zero_significand && positive_exponent && !passed_over) throw error(number_out_of_range);
                while (is_digit(peek_or_null())) eat();
                Number n;
                n.kind = NumberKind::floating;
                n.float_value = positive ? 0.0 : -0.0;
                n.written = text_.substr(start, index_ - start);
                return n;
            }
            exponent = exponent * 10 + digit;
        }
    }

    Number n;
    n.written = text_.substr(start, index_ - start);
    // Integers keep the kind that holds them. "-0" is unsigned 0, and "-9223372036854775808"
    // (2^63) is negative, becoming INT64_MIN through the wrapping subtraction.
    // "-9223372036854775809" or any overflowed literal is wide.
    if (!is_float) {
        if (overflowed) {
            n.kind = NumberKind::wide_integer;
        } else if (positive || significand == 0) {
            n.kind = NumberKind::unsigned_integer;
            n.unsigned_value = significand;
        } else if (significand <= (std::uint64_t{1} << 63)) {
            n.kind = NumberKind::negative_integer;
            n.negative_value = static_cast<std::int64_t>(0 - significand);
        } else {
            n.kind = NumberKind::wide_integer;
        }
        return n;
    }
    n.kind = NumberKind::floating;
    n.float_value = float_from(start, passed_over);
    return n;
}

// std::from_chars gives the correctly rounded double of the digits as written.
double Reader::float_from(std::size_t start, bool passed_over)
{
    const std::string_view written = text_.substr(start, index_ - start);
    double value = 0.0;
    const char* first = written.data();
    const char* last = written.data() + written.size();
    const bool negative = *first == '-';
    const auto [end, ec] = std::from_chars(first, last, value);
    // An out-of-range result is classed by the decimal power of the first nonzero mantissa digit
    // plus the exponent. "1e400" has magnitude 0 and exponent 400, a positive sum, so it fails
    // unless passed over. "0.05e-330" has magnitude -2 and sum -332, so it becomes a signed zero.
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: tell them apart by the decimal magnitude.
        const std::size_t e = written.find_first_of("eE");
        const std::string_view mantissa = written.substr(0, e);
        long long exponent = 0;
        if (e != std::string_view::npos) {
            std::string_view digits = written.substr(e + 1);
            bool minus = false;
            if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
                minus = digits[0] == '-';
                digits.remove_prefix(1);
            }
            // The exponent is capped at 10^12, so the accumulation cannot overflow a long long
            // however many digits are written.
            for (const char d : digits) exponent = std::min<long long>(exponent * 10 + (d - '0'), 1'000'000'000'000LL);
            if (minus) exponent = -exponent;
        }
        const std::size_t dot = mantissa.find('.');
        const std::size_t integer_end = dot == std::string_view::npos ? mantissa.size() : dot;
        long long magnitude = 0;
        bool found = false;
        for (std::size_t i = negative ? 1 : 0; i < mantissa.size(); ++i) {
            if (mantissa[i] == '.' || mantissa[i] == '0') continue;
            magnitude = i < integer_end ? static_cast<long long>(integer_end - i) - 1
                                        : -static_cast<long long>(i - integer_end);
            found = true;
            break;
        }
        if (found && magnitude + exponent > 0 && !passed_over) throw error(number_out_of_range);
        return negative ? -0.0 : 0.0;
    }
    // An infinite result that from_chars did not report as out of range is refused the same way,
    // unless passed over.
    if (std::isinf(value) && !passed_over) throw error(number_out_of_range);
    return value;
}

// Advances over the run that plain_run measures; read_string then handles the byte where it
// stopped.
void Reader::skip_plain() { index_ += plain_run(text_.data() + index_, text_.size() - index_); }

// Called after the opening quote. Plain runs are appended as whole slices between escapes, and
// with a null `out` the string is checked but not stored. Any stop that is neither the closing
// quote nor a backslash is reported as a control character, with the cursor first moved past it.
void Reader::read_string(std::string* out)
{
    std::size_t start = index_;
    for (;;) {
        skip_plain();
        if (index_ == text_.size()) throw error(eof_string);
        const char c = text_[index_];
        if (c == '"') {
            if (out != nullptr) out->append(text_.substr(start, index_ - start));
            ++index_;
            return;
        }
        if (c == '\\') {
            if (out != nullptr) out->append(text_.substr(start, index_ - start));
            ++index_;
            parse_escape(out);
            start = index_;
            continue;
        }
        ++index_;
        throw error(control_character);
    }
}

void Reader::parse_escape(std::string* out)
{
    const auto put = [out](char c) {
        if (out != nullptr) out->push_back(c);
    };
    const int c = next_char();
    switch (c) {
    case end_of_text: throw error(eof_string);
    case '"': put('"'); break;
    case '\\': put('\\'); break;
    case '/': put('/'); break;
    case 'b': put('\b'); break;
    case 'f': put('\f'); break;
    case 'n': put('\n'); break;
    case 'r': put('\r'); break;
    case 't': put('\t'); break;
    case 'u': parse_unicode_escape(out); break;
    default: throw error(invalid_escape);
    }
}

unsigned Reader::decode_hex_escape()
{
    if (text_.size() - index_ < 4) {
        index_ = text_.size();
        throw error(eof_string);
    }
    unsigned value = 0;
    bool valid = true;
    for (int k = 0; k < 4; ++k) {
        const int h = hex_value(text_[index_ + k]);
        if (h < 0) valid = false;
        value = (value << 4) | static_cast<unsigned>(h < 0 ? 0 : h);
    }
    index_ += 4;
    if (!valid) throw error(invalid_escape);
    return value;
}

void Reader::parse_unicode_escape(std::string* out)
{
    const unsigned n = decode_hex_escape();
    if (n >= 0xDC00 && n <= 0xDFFF) throw error(lone_surrogate);
    if (n < 0xD800 || n > 0xDBFF) {
        if (out != nullptr) append_utf8(*out, n);
        return;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    for (const char expected : {'\\', 'u'}) {
        // Each byte is consumed before the comparison, so a mismatch is placed after the wrong
        // byte.
        const int c = peek();
        if (c == end_of_text) throw error(eof_string);
        eat();
        if (c != expected) throw error(end_of_hex_escape);
    }
    const unsigned n2 = decode_hex_escape();
    if (n2 < 0xDC00 || n2 > 0xDFFF) throw error(lone_surrogate);
    if (out != nullptr) append_utf8(*out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
}

// Recursion here is bounded by the nesting limit that enter() enforces.
JsonValue Reader::parse_value(Keep keep)
{
    JsonValue value;
    // A Keep other than all still stores this value's own string or number text, but inner values
    // get nothing, so they are checked and dropped.
    const Keep inner = keep == Keep::all ? Keep::all : Keep::nothing;
    const int peeked = parse_whitespace();
    switch (peeked) {
    // Finding only whitespace, or nothing, where a value must start gives EOF while parsing a
    // value.
    case end_of_text: throw peek_error(eof_value);
    case 'n':
        eat();
        parse_ident("ull");
        return value;
    case 't':
    case 'f':
        eat();
        parse_ident(peeked == 't' ? "rue" : "alse");
        value.kind = JsonKind::boolean;
        value.boolean = peeked == 't';
        return value;
    case '"':
        eat();
        value.kind = JsonKind::string;
        read_string(keep == Keep::nothing ? nullptr : &value.text);
        return value;
    case '[': {
        // enter runs before the bracket is eaten, so a depth failure is placed on the bracket.
        // has_next_element stops on ']' without eating it, and end_seq consumes it after leave.
        enter();
        eat();
        value.kind = JsonKind::array;
        bool first = true;
        while (has_next_element(first)) {
            JsonValue item = parse_value(inner);
            if (keep == Keep::all) value.items.push_back(std::move(item));
        }
        leave();
        end_seq();
        return value;
    }
    case '{': {
        enter();
        eat();
        value.kind = JsonKind::object;
        bool first = true;
        while (has_next_key(first)) {
            JsonMember member;
            // has_next_key has already eaten this key's opening quote.
            read_string(keep == Keep::all ? &member.key : nullptr);
            parse_object_colon();
            member.value = parse_value(inner);
            if (keep == Keep::all) value.members.push_back(std::move(member));
        }
        leave();
        end_map();
        return value;
    }
    default:
        break;
    }
    // From here a value can start only with '-' or a digit, so a leading '+' or '.' gives expected
    // value placed on that byte.
    if (peeked != '-' && !is_digit(peeked)) throw peek_error(expected_value);
    const bool positive = peeked != '-';
    if (!positive) eat();
    // Out-of-range numbers are let through only for values not kept while any_number_passed_over_
    // is set.
    const Number n = parse_number(positive, keep == Keep::nothing && any_number_passed_over_);
    // The number's text as written is kept unless nothing is kept.
    if (keep != Keep::nothing) value.text = n.written;
    switch (n.kind) {
    case NumberKind::unsigned_integer:
        value.kind = JsonKind::unsigned_integer;
        value.unsigned_value = n.unsigned_value;
        break;
    case NumberKind::negative_integer:
        value.kind = JsonKind::negative_integer;
        value.negative_value = n.negative_value;
        break;
    case NumberKind::wide_integer: value.kind = JsonKind::wide_integer; break;
    case NumberKind::floating:
        value.kind = JsonKind::floating;
        value.float_value = n.float_value;
        break;
    }
    return value;
}

// After a comma, the message depends on what follows: ']' gives trailing comma and anything else
// gives trailing characters. A missing bracket at the end gives EOF while parsing a list.
void Reader::end_seq()
{
    const int c = parse_whitespace();
    if (c == ']') {
        eat();
        return;
    }
    if (c == ',') {
        eat();
        if (parse_whitespace() == ']') throw peek_error(trailing_comma);
        throw peek_error(trailing_characters);
    }
    if (c == end_of_text) throw peek_error(eof_list);
    throw peek_error(trailing_characters);
}

void Reader::end_map()
{
    const int c = parse_whitespace();
    if (c == '}') {
        eat();
        return;
    }
    // A comma where '}' belongs is reported as trailing comma without being eaten.
    if (c == ',') throw peek_error(trailing_comma);
    if (c == end_of_text) throw peek_error(eof_object);
    throw peek_error(trailing_characters);
}

// Only whitespace may follow the top value, so "1 2" fails with trailing characters at column 3.
void Reader::end()
{
    if (parse_whitespace() != end_of_text) throw peek_error(trailing_characters);
}

// The first element needs no comma; each later one needs ',' followed by something other than ']'
// or the end. "[1,]" gives trailing comma on the ']', and "[1 2]" gives expected `,` or `]` on the
// 2.
bool Reader::has_next_element(bool& first)
{
    const int c = parse_whitespace();
    if (c == end_of_text) throw peek_error(eof_list);
    if (c == ']') return false;
    if (first) {
        first = false;
        return true;
    }
    if (c != ',') throw peek_error(expected_list_comma);
    eat();
    const int next = parse_whitespace();
    if (next == ']') throw peek_error(trailing_comma);
    if (next == end_of_text) throw peek_error(eof_value);
    return true;
}

// Eats the opening quote of the next key and returns true, or returns false on '}' without eating
// it. A comma is accepted only after the first member, so "{,}" gives key must be a string and
// {"a":1,} gives trailing comma.
bool Reader::has_next_key(bool& first)
{
    int c = parse_whitespace();
    if (c == '}') return false;
    if (c == ',' && !first) {
        eat();
        c = parse_whitespace();
    } else if (c == end_of_text) {
        throw peek_error(eof_object);
    } else if (first) {
        first = false;
    } else {
        throw peek_error(expected_object_comma);
    }
    if (c == '"') {
        eat();
        return true;
    }
    if (c == '}') throw peek_error(trailing_comma);
    if (c == end_of_text) throw peek_error(eof_value);
    throw peek_error(key_must_be_string);
}

void Reader::parse_object_colon()
{
    const int c = parse_whitespace();
    if (c == ':') {
        eat();
        return;
    }
    // The end of text where the colon belongs gives EOF while parsing an object rather than
    // expected colon.
    if (c == end_of_text) throw peek_error(eof_object);
    throw peek_error(expected_colon);
}

void Reader::skip_close(char bracket)
{
    // Eats the bracket only if it is the next byte after whitespace; otherwise the cursor stays on
    // that byte.
    if (parse_whitespace() == static_cast<unsigned char>(bracket)) eat();
}

std::string unexpected_number_text(const Number& number)
{
    // Uses the same wording that unexpected_text gives for a JsonValue; a wide integer shows its
    // digits as written, sign included.
    switch (number.kind) {
    case NumberKind::unsigned_integer: return "integer `" + std::to_string(number.unsigned_value) + "`";
    case NumberKind::negative_integer: return "integer `" + std::to_string(number.negative_value) + "`";
    case NumberKind::wide_integer: return "integer `" + std::string(number.written) + "`";
    case NumberKind::floating: return unexpected_float_text(number.float_value);
    }
    return {};
}

std::string float_text(double value)
{
    // Writes the shortest digits that read back to the value (to_chars without a precision), in a
    // layout chosen by kk, the count of integer digits.
    if (std::isnan(value)) return "NaN";
    std::string out;
    if (std::signbit(value)) {
        out.push_back('-');
        value = -value;
    }
    if (std::isinf(value)) return out + "inf";
    if (value == 0.0) return out + "0.0";

    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view written(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = written.find('e');
    std::string digits;
    for (const char c : written.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    std::string_view exponent_text = written.substr(e + 1);
    // from_chars does not accept the leading '+' that to_chars writes on a non-negative exponent.
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    const int length = static_cast<int>(digits.size());
    const int kk = exponent + 1;  // 10^(kk-1) <= value < 10^kk
    const int k = kk - length;
    // 3.0 has digits 3 and kk 1, giving "3.0"; 1.5 gives "1.5"; 0.001 has kk -2, giving "0.001".
    // 1e-6 (kk -5) and 1e16 (kk 17) fall outside the plain ranges, giving "1e-6" and "1e16", and
    // 1.5e20 gives "1.5e20".
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else if (length == 1) {
        out += digits;
        out += 'e';
        out += std::to_string(kk - 1);
    } else {
        out += digits[0];
        out += '.';
        out += digits.substr(1);
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

namespace {

// Characters that the reader's quoting shows as \u{..}: controls, invisible format characters,
// private use and combining marks (those that extend the previous character).
bool shown_escaped(std::uint32_t cp)
{
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    if (cp == 0xAD || (cp >= 0x300 && cp <= 0x36F)) return true;
    if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064)) return true;
    if ((cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF)) return true;
    if ((cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0xFEFF) return true;
    if ((cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xFFF9 && cp <= 0xFFFB) || cp == 0xFFFE || cp == 0xFFFF) return true;
    return false;
}

}  // namespace

std::string debug_quoted(std::string_view value)
{
    std::string out = "\"";
    std::size_t i = 0;
    while (i < value.size()) {
        const auto b0 = static_cast<unsigned char>(value[i]);
        std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        length = std::min(length, value.size() - i);
        // The lead byte keeps 0x7F >> length of its bits: 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        std::uint32_t cp = length == 1 ? b0 : b0 & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(value[i + k]) & 0x3F);
        switch (cp) {
        case 0: out += "\\0"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (shown_escaped(cp)) {
                char hex[16];
                const auto r = std::to_chars(hex, hex + sizeof hex, cp, 16);
                out += "\\u{";
                out.append(hex, r.ptr);
                out += '}';
            } else {
                out.append(value.substr(i, length));
            }
        }
        i += length;
    }
    out += '"';
    return out;
}

}  // namespace velmora::json_reader
