/*
 * Turns a UTF-8 report into a complete PDF 1.4 file of 8-point Helvetica text without calling any
 * outside program. Each character is written as one Windows-1252 byte, and that same byte selects
 * its advance width, so pdf_text_lines measures each line in the units the page will draw.
 * write_text_pdf cuts the wrapped lines into pages of pdf_lines_per_page lines and builds each
 * object as a string. It then appends the cross-reference table from the byte offsets gathered
 * while joining the objects.
 */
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

// Characters below 0x80 and from 0xA0 to 0xFF keep their value as their byte; any other character
// is looked up in cp1252_high, and one not found becomes "?", so every character gives exactly one
// byte.
unsigned char cp1252_byte(char32_t c)
{
    // U+0080 to U+009F would print as the typographic characters that share their bytes.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (unsigned i = 0; i < 32; ++i) {
        // Slot i stands for byte 0x80 + i; empty slots hold 0 and can never match.
        if (cp1252_high[i] == c && c != 0) return static_cast<unsigned char>(0x80 + i);
    }
    return '?';
}

// Helvetica's advance widths in thousandths of the font size, for the Windows-1252 bytes
// 32 to 255; 0 where the code page has no character.
constexpr unsigned short helvetica_widths[224] = {
     278,  278,  355,  556,  556,  889,  667,  191,  333,  333,  389,  584,  278,  333,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  278,  278,  584,  584,  584,  556,
    1015,  667,  667,  722,  722,  667,  611,  778,  722,  278,  500,  667,  556,  833,  722,  778,
     667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  278,  278,  278,  469,  556,
     333,  556,  556,  500,  556,  556,  278,  556,  556,  222,  222,  500,  222,  833,  556,  556,
     556,  556,  333,  500,  278,  556,  500,  722,  500,  500,  500,  334,  260,  334,  584,    0,
     556,    0,  222,  556,  333, 1000,  556,  556,  333, 1000,  667,  333, 1000,    0,  611,    0,
       0,  222,  222,  333,  333,  350,  556, 1000,  333, 1000,  500,  333,  944,    0,  500,  667,
     278,  333,  556,  556,  556,  556,  260,  556,  333,  737,  370,  556,  584,  333,  737,  333,
     400,  584,  333,  333,  333,  556,  537,  278,  333,  333,  365,  556,  834,  834,  834,  611,
     667,  667,  667,  667,  667,  667, 1000,  722,  667,  667,  667,  667,  278,  278,  278,  278,
     722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
     556,  556,  556,  556,  556,  556,  889,  500,  556,  556,  556,  556,  278,  278,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  584,  611,  556,  556,  556,  556,  500,  556,  500,
};

// Taken from the table's first entry, which is byte 32.
constexpr unsigned space_units = helvetica_widths[0];  // " "
constexpr unsigned font_size = 8;
// Limits kept in table units so that sums of glyph widths compare directly: 515 × 1000 / 8 = 64375
// for the text width, and 555 × 1000 / 8 = 69375 for the room to the page's edge.
constexpr unsigned long text_width_units = static_cast<unsigned long>(pdf_text_width_points * 1000 / font_size);
constexpr unsigned long page_room_units = static_cast<unsigned long>(pdf_page_room_points * 1000 / font_size);

unsigned glyph_width(char32_t c)
{
    const unsigned char byte = cp1252_byte(c);
    // Bytes below 32, such as a tab, count as zero width; every other byte reads the table at byte
    // − 32.
    return byte < 32 ? 0 : helvetica_widths[byte - 32];
}

unsigned long width_units(std::string_view text)
{
    // Sum of glyph widths in thousandths of the font size; pdf_text_width scales it to points.
    unsigned long units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) units += glyph_width(next_code_point(text, pos));
    return units;
}

// A word too wide for the page, cut into pieces of at most a line's characters
// and width; the last piece is returned, the others appended to `out`.
std::string break_word(std::string_view word, std::vector<std::string>& out)
{
    // piece_start is a byte offset into word, chars counts code points in the current piece, and
    // units sums their widths.
    std::size_t piece_start = 0, chars = 0, pos = 0;
    unsigned long units = 0;
    while (pos < word.size()) {
        std::size_t next = pos;
        const unsigned width = glyph_width(next_code_point(word, next));
        // A new piece starts before a character that would make the piece 101 characters or wider
        // than 64375 units; chars > 0 keeps at least one character in every piece. Example: 150
        // characters 944 units wide fit 68 to a piece (68 × 944 = 64192, 69 × 944 = 65136), giving
        // pieces of 68, 68 and 14, with the last returned.
        if (chars > 0 && (chars == pdf_line_width || units + width > text_width_units)) {
            out.emplace_back(word.substr(piece_start, pos - piece_start));
            piece_start = pos;
            chars = 0;
            units = 0;
        }
        ++chars;
        units += width;
        pos = next;
    }
    return std::string(word.substr(piece_start));
}

std::string page_content(const std::vector<std::string>& lines, std::size_t first, std::size_t count)
{
    // BT opens the text object; F1 at size 8 matches font_size; "40 805 Td" puts the first line's
    // origin at x = 40, y = 805; "12 TL" sets the leading, so each T* moves down 12 points.
    std::string content = "BT\n/F1 8 Tf\n40 805 Td\n12 TL\n";
    for (std::size_t i = first; i < first + count; ++i) {
        content += '(';
        // Each line becomes a literal string drawn by Tj, escaped by pdf_encode_line.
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
    // Each report line is wrapped on its own, so report line breaks are kept. current_length
    // counts code points, current_units sums widths, and started tells whether current already
    // holds a word.
    for (const std::string_view line : split_report_lines(report)) {
        std::string current;
        std::size_t current_length = 0;
        unsigned long current_units = 0;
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
            unsigned long word_units = 0;
            while (pos < line.size()) {
                std::size_t next = pos;
                const char32_t c = next_code_point(line, next);
                if (is_white_space(c)) break;
                pos = next;
                ++word_length;
                word_units += glyph_width(c);
            }
            // Only trailing white space was left, so the line ends here; an empty or all-blank
            // report line never sets started and gives one empty output line.
            if (word_length == 0) break;
            const std::string_view word = line.substr(word_start, pos - word_start);
            // Only a word that would leave the page is broken; the others go whole on the line,
            // or on the next one when the line has no room left for them.
            if (word_units > page_room_units) {
                // The line in progress is flushed first, so the broken word starts on a fresh
                // line.
                if (started) out.push_back(std::move(current));
                current = break_word(word, out);
                // With the length at pdf_line_width, the test current_length + word_length < 100
                // fails for any word, so the word after the last piece starts a new line.
                current_length = pdf_line_width;  // the next word starts a new line
                started = true;
            } else if (!started) {
                // A first word goes whole even when it is wider than the text width but within the
                // page room, or longer than 100 characters; for example, 120 characters 222 units
                // wide make 26640 units and stay on one line.
                current.assign(word);
                current_length = word_length;
                current_units = word_units;
                started = true;
            } else if (current_length + word_length < pdf_line_width &&
                       current_units + space_units + word_units <= text_width_units) {
                // A word that would carry the line past the right margin starts the next one.
                current += ' ';
                current += word;
                current_length += 1 + word_length;
                current_units += space_units + word_units;
            } else {
                // The length test is strict because the joining space adds one character, so a
                // joined line never exceeds 100 characters.
                out.push_back(std::move(current));
                current.assign(word);
                current_length = word_length;
                current_units = word_units;
            }
        }
        // The line in progress is always pushed, so each report line gives at least one output
        // line.
        out.push_back(std::move(current));
    }
    return out;
}

double pdf_text_width(std::string_view text)
{
    // Example: ten characters 556 units wide give 5560 × 8 / 1000 = 44.48 points.
    return static_cast<double>(width_units(text)) * font_size / 1000;
}

std::string pdf_encode_line(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    std::size_t pos = 0;
    while (pos < line.size()) {
        // Each code point becomes exactly one byte, so the output has one byte per character plus
        // one per escape.
        const unsigned char byte = cp1252_byte(next_code_point(line, pos));
        // Parentheses and backslash are special inside a PDF literal string; the backslash before
        // them keeps the string closing at the right place.
        if (byte == '(' || byte == ')' || byte == '\\') out += '\\';
        out += static_cast<char>(byte);
    }
    return out;
}

std::string write_text_pdf(std::string_view report)
{
    const std::vector<std::string> lines = pdf_text_lines(report);
    // Example: 130 lines give (130 + 57) / 58 = 3 pages; an empty list still gets one page, so the
    // page tree is never empty.
    const std::size_t pages =
        lines.empty() ? 1 : (lines.size() + pdf_lines_per_page - 1) / pdf_lines_per_page;

    // Object numbers follow the push order: 1 catalog, 2 page tree, 3 font, then page k as 4 + 2k
    // and its content as 5 + 2k. The /Kids and /Contents references below are computed from k and
    // match that order.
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
        // Only the single page of an empty line list has first past the end; it gets zero lines
        // and an empty text object.
        const std::size_t count = first < lines.size() ? std::min(pdf_lines_per_page, lines.size() - first) : 0;
        const std::string content = page_content(lines, first, count);
        // /Length is the byte count of content, which ends with the newline after ET.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }

    std::string file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 1; n <= objects.size(); ++n) {
        // The offset is taken before the object is appended, so it points at the object's "n 0
        // obj" line, as the cross-reference table requires.
        offsets.push_back(file.size());
        file += std::to_string(n) + " 0 obj\n" + objects[n - 1] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    // /Size counts object 0 as well: three pages make 9 objects, so the size is 10.
    const std::string size = std::to_string(objects.size() + 1);
    // Entry 0 is the head of the free list, with generation 65535.
    file += "xref\n0 " + size + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        // Each entry is exactly 20 bytes (ten-digit offset, space, five-digit generation, space,
        // "n", space, newline); the 21st byte holds snprintf's terminating null.
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        file += entry;
    }
    // startxref gives the byte offset of the "xref" keyword, which was saved before the table was
    // appended.
    file += "trailer\n<< /Size " + size + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return file;
}

}  // namespace velmora
