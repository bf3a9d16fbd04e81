/*
 * Checks trim_white_space, which drops Unicode White_Space from both ends of a UTF-8 string and
 * keeps everything else. A table of named cases covers empty and all-blank input, inner spaces,
 * characters that only look blank, letters whose encoding ends in a space's byte, and invalid
 * bytes. A second test encodes each listed White_Space code point and its nearest non-space
 * neighbours, and checks each one at both ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "compliance/text_trim.h"

namespace velmora {
namespace {

// name becomes the test's name through the lambda that closes the instantiation, so it may hold
// only letters, digits and underscores; input and expected are compared byte for byte.
struct TrimCase {
    const char* name;
    std::string input;
    std::string expected;
};

class TrimWhiteSpace : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimWhiteSpace, RemovesOnlyWhiteSpaceAtBothEnds)
{
    EXPECT_EQ(trim_white_space(GetParam().input), GetParam().expected);
}

// In the accent case, à encodes as C3 A0 and the no-break space as C2 A0, so a trim that matched
// the single byte A0 would cut the letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimWhiteSpace,
    ::testing::Values(
        TrimCase{"empty", "", ""},
        TrimCase{"ascii_spaces_only", "   ", ""},
        TrimCase{"ascii_controls", "\t\n\v\f\r Chatbot \r\n", "Chatbot"},
        TrimCase{"no_break_and_ideographic", "\u00A0\u3000Chatbot\u3000\u00A0", "Chatbot"},
        TrimCase{"inner_space_kept", " Selezione del personale ", "Selezione del personale"},
        TrimCase{"inner_no_break_kept", "a\u00A0b", "a\u00A0b"},
        // Characters that look blank but are not White_Space stay.
        TrimCase{"zero_width_space_kept", "\u200Bx\u200B", "\u200Bx\u200B"},
        TrimCase{"byte_order_mark_kept", "\uFEFFx", "\uFEFFx"},
        // Accented letters whose UTF-8 shares bytes with the spaces are not eaten.
        TrimCase{"accent_at_end", " realtà", "realtà"},
        TrimCase{"ellipsis_at_ends", "\u2026x\u2026", "\u2026x\u2026"},
        TrimCase{"invalid_bytes_kept", " \xA0x\xC2 ", "\xA0x\xC2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrimWhiteSpace, EveryWhiteSpaceCodePointIsTrimmedAndNothingNextToIt)
{
    const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                              0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                              0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                              0x2029, 0x202F, 0x205F, 0x3000};
    // Neighbours of the white-space ranges that must survive.
    const char32_t kept[] = {0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x167F,
                             0x1681, 0x1FFF, 0x200B, 0x2027, 0x202A, 0x202E, 0x2030,
                             0x205E, 0x2060, 0x2FFF, 0x3001};
    // Encodes one code point as UTF-8 in one, two or three bytes, which is enough here because
    // every value in both lists lies below 0x10000; for example 0x3000 gives E3 80 80 and 0xA0
    // gives C2 A0.
    auto utf8 = [](char32_t c) {
        std::string out;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        return out;
    };
    for (char32_t c : white) {
        const auto s = utf8(c);
        // The doubled prefix shows that trimming goes on past the first match; on failure the code
        // point is printed in hex.
        EXPECT_EQ(trim_white_space(s + s + "x" + s), "x") << std::hex << unsigned(c);
    }
    for (char32_t c : kept) {
        const auto s = utf8(c);
        EXPECT_EQ(trim_white_space(s + "x" + s), s + "x" + s) << std::hex << unsigned(c);
    }
}

}  // namespace
}  // namespace velmora
