#include "compliance/register/json/json.h"

#include <array>
#include <cstdint>
#include <cstring>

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

namespace {

// How each byte stands in a JSON string: 0 as itself, 'u' as "\u00xx", any other letter after a
// backslash.
constexpr std::array<char, 256> escapes = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['"'] = '"';
    table['\\'] = '\\';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    return table;
}();

char* put_escape(char* out, unsigned char c)
{
    static constexpr char hex[] = "0123456789abcdef";
    out[0] = '\\';
    if (escapes[c] != 'u') {
        out[1] = escapes[c];
        return out + 2;
    }
    std::memcpy(out + 1, "u00", 3);
    out[4] = hex[c >> 4];
    out[5] = hex[c & 0xF];
    return out + 6;
}

char* put_byte(char* out, unsigned char c)
{
    if (escapes[c] != 0) return put_escape(out, c);
    *out = static_cast<char>(c);
    return out + 1;
}

}  // namespace

char* put_json_string(char* out, std::string_view value)
{
    const char* in = value.data();
    const char* const end = in + value.size();
    *out++ = '"';
#if defined(__SSE2__)
    // Sixteen bytes at a time, stored before they are looked at: a plain chunk is then already in
    // place, and of one with a byte to escape only what comes before that byte is kept. Every
    // byte still to read has at least one byte of room, so the store stays inside it.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    while (end - in >= 16) {
        // A register's texts are far larger than the cache: asking for the bytes ahead early
        // keeps the loop from waiting on memory.
        _mm_prefetch(in + 384, _MM_HINT_T0);
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(chunk, last_control), last_control);
        const __m128i stops =
            _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)));
        const int mask = _mm_movemask_epi8(stops);
        if (mask == 0) {
            in += 16;
            out += 16;
            continue;
        }
        const int plain = __builtin_ctz(static_cast<unsigned>(mask));
        in += plain;
        out = put_escape(out + plain, static_cast<unsigned char>(*in++));
    }
#endif
    // Eight bytes at once where none of them needs an escape (after the chunks, the last few).
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    while (end - in >= 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        // A byte below 0x20 sets its high bit in word - 0x20.., unless it was set already.
        const std::uint64_t stops = ((word - ones * 0x20) & ~word & highs) | has_zero(word ^ (ones * '"')) |
                                    has_zero(word ^ (ones * '\\'));
        if (stops == 0) {
            std::memcpy(out, in, 8);
            in += 8;
            out += 8;
            continue;
        }
        for (const char* const stop = in + 8; in != stop; ++in) out = put_byte(out, static_cast<unsigned char>(*in));
    }
    for (; in != end; ++in) out = put_byte(out, static_cast<unsigned char>(*in));
    *out++ = '"';
    return out;
}

void append_json_string(std::string& out, std::string_view value)
{
    const std::size_t start = out.size();
    out.resize(start + json_string_room(value.size()));
    char* const end = put_json_string(out.data() + start, value);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

bool is_valid_utf8(std::string_view text) { return platform::valid_utf8(text); }

}  // namespace velmora
