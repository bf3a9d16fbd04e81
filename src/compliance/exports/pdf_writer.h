#pragma once

// The built-in PDF writer: the report as plain Helvetica text on A4 pages.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::size_t pdf_line_width = 100;   // characters per output line
inline constexpr std::size_t pdf_lines_per_page = 58;

// The report's lines wrapped greedily at white space; one or more output lines per
// report line, an empty report line giving an empty output line.
std::vector<std::string> pdf_text_lines(std::string_view report);

// A UTF-8 line as Windows-1252 bytes inside a PDF string: "(", ")" and "\" escaped,
// characters without a Windows-1252 byte as "?".
std::string pdf_encode_line(std::string_view line);

// The complete PDF 1.4 file of a report.
std::string write_text_pdf(std::string_view report);

}  // namespace velmora
