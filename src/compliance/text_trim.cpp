#include "compliance/text_trim.h"

#include <array>

namespace velmora {

namespace {

// The UTF-8 forms of the 25 White_Space code points. None of these byte strings can
// be the tail of another valid character (their first bytes are never continuation
// bytes), so matching them at either end of valid UTF-8 finds whole characters.
constexpr std::array<std::string_view, 25> white_space{{
    "\t", "\n", "\v", "\f", "\r", " ",
    "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
    "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
}};

std::size_t leading_space(std::string_view text)
{
    for (auto space : white_space) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

std::size_t trailing_space(std::string_view text)
{
    for (auto space : white_space) {
        if (text.ends_with(space)) return space.size();
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text)
{
    while (auto n = leading_space(text)) text.remove_prefix(n);
    while (auto n = trailing_space(text)) text.remove_suffix(n);
    return text;
}

}  // namespace velmora
