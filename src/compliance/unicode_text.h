#pragma once

// Code-point level helpers for the exports, which treat the report character by
// character (RTF escapes, PDF bytes, print-page headings).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The code point that starts at text[pos]; pos moves past it. A byte that does not
// start a valid UTF-8 sequence gives U+FFFD and moves pos by one.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The Unicode Lowercase property (letters such as a-z, à, ß, and ª, º).
bool is_lowercase(char32_t c);

// The number of code points of UTF-8 text (an invalid byte counts as one).
std::size_t code_point_count(std::string_view text);

// Text as it is shown in a one-line place (a list line, the status line): C0 and C1 control
// characters and the line and paragraph separators become U+FFFD, so a stored text can
// never start a line of its own. Everything else is kept byte for byte.
std::string one_line(std::string_view text);

// A message as a sentence of a longer text: ended by a full stop unless it has one.
std::string full_stop(std::string text);

// The lines of a report: split at line feeds, a carriage return just before a line feed
// dropped, no empty line after a final line feed.
std::vector<std::string_view> split_report_lines(std::string_view text);

}  // namespace velmora
