#include "compliance/exports/pdf_writer.h"

#include <algorithm>
#include <cstdio>

#include "compliance/unicode_text.h"

namespace velmora {

namespace {

// Windows-1252 bytes 0x80 to 0x9F, which hold typographic characters instead of the
// C1 controls; 0 where the code page has no character.
constexpr char32_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

unsigned char cp1252_byte(char32_t c)
{
    // U+0080 to U+009F would print as the typographic characters that share their bytes.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (unsigned i = 0; i < 32; ++i) {
        if (cp1252_high[i] == c && c != 0) return static_cast<unsigned char>(0x80 + i);
    }
    return '?';
}

std::string page_content(const std::vector<std::string>& lines, std::size_t first, std::size_t count)
{
    std::string content = "BT\n/F1 8 Tf\n40 805 Td\n12 TL\n";
    for (std::size_t i = first; i < first + count; ++i) {
        content += '(';
        content += pdf_encode_line(lines[i]);
        content += ") Tj\nT*\n";
    }
    content += "ET\n";
    return content;
}

}  // namespace

std::vector<std::string> pdf_text_lines(std::string_view report)
{
    std::vector<std::string> out;
    for (const std::string_view line : split_report_lines(report)) {
        std::string current;
        std::size_t current_length = 0;
        bool started = false;
        std::size_t pos = 0;
        while (pos < line.size()) {
            // Skip white space, then take one word.
            while (pos < line.size()) {
                std::size_t next = pos;
                if (!is_white_space(next_code_point(line, next))) break;
                pos = next;
            }
            const std::size_t word_start = pos;
            std::size_t word_length = 0;
            while (pos < line.size()) {
                std::size_t next = pos;
                if (is_white_space(next_code_point(line, next))) break;
                pos = next;
                ++word_length;
            }
            if (word_length == 0) break;
            const std::string_view word = line.substr(word_start, pos - word_start);
            if (!started) {
                current.assign(word);
                current_length = word_length;
                started = true;
            } else if (current_length + word_length < pdf_line_width) {
                current += ' ';
                current += word;
                current_length += 1 + word_length;
            } else {
                out.push_back(std::move(current));
                current.assign(word);
                current_length = word_length;
            }
        }
        out.push_back(std::move(current));
    }
    return out;
}

std::string pdf_encode_line(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    std::size_t pos = 0;
    while (pos < line.size()) {
        const unsigned char byte = cp1252_byte(next_code_point(line, pos));
        if (byte == '(' || byte == ')' || byte == '\\') out += '\\';
        out += static_cast<char>(byte);
    }
    return out;
}

std::string write_text_pdf(std::string_view report)
{
    const std::vector<std::string> lines = pdf_text_lines(report);
    const std::size_t pages =
        lines.empty() ? 1 : (lines.size() + pdf_lines_per_page - 1) / pdf_lines_per_page;

    std::vector<std::string> objects;  // objects[n - 1] is object n
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t k = 0; k < pages; ++k) {
        if (k > 0) kids += ' ';
        kids += std::to_string(4 + 2 * k) + " 0 R";
    }
    objects.push_back("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t k = 0; k < pages; ++k) {
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents " + std::to_string(5 + 2 * k) + " 0 R >>");
        const std::size_t first = k * pdf_lines_per_page;
        const std::size_t count = first < lines.size() ? std::min(pdf_lines_per_page, lines.size() - first) : 0;
        const std::string content = page_content(lines, first, count);
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }

    std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 1; n <= objects.size(); ++n) {
        offsets.push_back(file.size());
        file += std::to_string(n) + " 0 obj\n" + objects[n - 1] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    const std::string size = std::to_string(objects.size() + 1);
    file += "xref\n0 " + size + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        file += entry;
    }
    file += "trailer\n<< /Size " + size + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return file;
}

}  // namespace velmora
