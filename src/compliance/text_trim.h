#pragma once

// Trimming of user text by the Unicode White_Space property (all 25 code points,
// not only ASCII), so a field holding only no-break or ideographic spaces counts as empty.

#include <string_view>

namespace velmora {

// `text` (UTF-8) without its leading and trailing white space; a view into `text`.
// Bytes that are not valid UTF-8 are kept as they are.
std::string_view trim_white_space(std::string_view text);

}  // namespace velmora
