#include "compliance/text_trim.h"

#include "compliance/unicode_text.h"

namespace velmora {

std::string_view trim_white_space(std::string_view text)
{
    // One forward pass: bytes that are not valid UTF-8 decode to U+FFFD, which is not white
    // space, so they are kept.
    std::size_t first = text.size();
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        if (!is_white_space(next_code_point(text, pos))) {
            if (first == text.size()) first = start;
            end = pos;
        }
    }
    return first < end ? text.substr(first, end - first) : std::string_view{};
}

}  // namespace velmora
