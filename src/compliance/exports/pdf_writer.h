#pragma once

// The built-in PDF writer: the report as plain Helvetica text on A4 pages.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::size_t pdf_line_width = 100;   // characters per output line
inline constexpr std::size_t pdf_lines_per_page = 58;
// Room from the text's left edge at 40 pt to the page's right edge, and for the pieces of a
// word broken because it would run past that edge, which keep as wide a margin on the right.
inline constexpr double pdf_page_room_points = 555.0;
inline constexpr double pdf_text_width_points = 515.0;

// The report's lines wrapped greedily at white space; one or more output lines per
// report line, an empty report line giving an empty output line. A line takes a further word
// while it stays within 100 characters and the text's width. A word that would run past the
// page's edge stands on lines of its own, broken wherever a line is full (100 characters or
// the text's width); every other word stays whole, however long.
std::vector<std::string> pdf_text_lines(std::string_view report);

// Width in points of a UTF-8 text in the writer's 8-point Helvetica, each character
// measured as the byte it is written as.
double pdf_text_width(std::string_view text);

// A UTF-8 line as Windows-1252 bytes inside a PDF string: "(", ")" and "\" escaped,
// characters without a Windows-1252 byte as "?".
std::string pdf_encode_line(std::string_view line);

// The complete PDF 1.4 file of a report.
std::string write_text_pdf(std::string_view report);

}  // namespace velmora
