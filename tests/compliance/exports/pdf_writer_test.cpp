#include "compliance/exports/pdf_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "compliance/unicode_text.h"
#include "platform/process.h"
#include "platform/programs.h"
#include "support/pdf_words.h"
#include "support/test_files.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

std::string repeat(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string numbered_lines(std::size_t count)
{
    std::string report;
    for (std::size_t i = 0; i < count; ++i) report += "riga " + std::to_string(i + 1) + "\n";
    return report;
}

// What a reader finds by following the cross-reference table: the objects by number.
struct ParsedPdf {
    std::map<int, std::string> objects;  // number -> text between "obj\n" and "\nendobj"
    int size = 0;
};

ParsedPdf parse_pdf(const std::string& pdf)
{
    ParsedPdf parsed;
    const auto startxref = pdf.rfind("startxref\n");
    EXPECT_NE(startxref, std::string::npos);
    const std::size_t xref = std::stoul(pdf.substr(startxref + 10));
    EXPECT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0) << "startxref does not point at the table";
    std::istringstream table(pdf.substr(xref + 7));
    table >> parsed.size;
    std::string line;
    std::getline(table, line);
    std::getline(table, line);
    EXPECT_EQ(line, "0000000000 65535 f ");
    for (int n = 1; n < parsed.size; ++n) {
        std::getline(table, line);
        EXPECT_EQ(line.size(), 19u);  // 20 bytes with the line feed
        EXPECT_TRUE(line.ends_with(" 00000 n ")) << line;
        const std::size_t offset = std::stoul(line.substr(0, 10));
        const std::string head = std::to_string(n) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << n << " not at its offset";
        const auto end = pdf.find("\nendobj\n", offset);
        parsed.objects[n] = pdf.substr(offset + head.size(), end - offset - head.size());
    }
    std::getline(table, line);
    EXPECT_EQ(line, "trailer");
    std::getline(table, line);
    EXPECT_EQ(line, "<< /Size " + std::to_string(parsed.size) + " /Root 1 0 R >>");
    EXPECT_TRUE(pdf.ends_with("\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n"));
    return parsed;
}

// The content of a stream object, checked against its /Length.
std::string stream_content(const std::string& object)
{
    const auto length_at = object.find("<< /Length ");
    const auto stream_at = object.find(" >>\nstream\n");
    EXPECT_EQ(length_at, 0u);
    const std::size_t length = std::stoul(object.substr(11, stream_at - 11));
    const std::size_t start = stream_at + 11;
    EXPECT_EQ(object.substr(start + length), "endstream") << "/Length does not match the content";
    return object.substr(start, length);
}

TEST(PdfTextLines, WrapsGreedilyAtWhiteSpace)
{
    const std::string nine = "abcdefghi";
    const std::string exactly_100 = "abcdefghij" + repeat(" " + nine, 9);
    const std::string word_130 = repeat("x", 130);
    const std::string accented_99 = repeat("è", 50) + " " + repeat("è", 49);  // 100 characters, 199 bytes
    struct Case {
        std::string report;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"uno\ndue\n", {"uno", "due"}},
        {"uno\r\ndue", {"uno", "due"}},
        {"uno\n\ndue", {"uno", "", "due"}},
        {"   rientro  interno\t\u00A0fine  ", {"rientro interno fine"}},
        {"   \n", {""}},
        {exactly_100 + " " + nine, {exactly_100, nine}},
        // The next word would make the line 101 characters long.
        {exactly_100.substr(0, 90) + " abcdefghij", {exactly_100.substr(0, 90), "abcdefghij"}},
        {repeat(nine + " ", 12) + nine, {repeat(nine + " ", 9) + nine, nine + " " + nine + " " + nine}},
        // A longer word stands alone, whole while it stays on the page (130 "x" end at 560
        // of 595 points); one that would leave the page (130 "a" end at 618) is broken where
        // each line is full.
        {"a " + word_130 + " b", {"a", word_130, "b"}},
        {"a " + repeat("a", 130) + " b", {"a", repeat("a", 100), repeat("a", 30), "b"}},
        {accented_99, {accented_99}},
    };
    for (const Case& c : cases) EXPECT_EQ(pdf_text_lines(c.report), c.lines) << c.report;
    EXPECT_EQ(exactly_100.size(), 100u);
}

// A word that would run past the page's edge is broken into pieces that each keep the left
// margin's width free on the right, and nothing of the word is lost.
TEST(PdfTextLines, BreaksWordsThatWouldLeaveThePage)
{
    const std::string address =
        "https://www.esempio-molto-lungo.example/percorso/" + repeat("sottocartella-", 9) + "documento?" +
        repeat("parametro=valore&", 1) + "fine=" + repeat("z", 8);
    struct Case {
        std::string word;
        std::vector<std::size_t> piece_lengths;  // in characters
    };
    const std::vector<Case> cases = {
        {repeat("A", 300), {96, 96, 96, 12}},   // 96 capitals fill 512 of 515 points
        {repeat("W", 120), {68, 52}},           // wide letters break before 100 characters
        {repeat("@", 69), {63, 6}},             // 69 characters, yet past the page's edge
        {repeat("è", 130), {100, 30}},          // characters, not bytes
        {repeat("\u4E2D", 150), {100, 50}},    // written as "?"
        {address, {}},
    };
    for (const Case& c : cases) {
        const auto lines = pdf_text_lines("Uso previsto: " + c.word + " fine");
        ASSERT_GE(lines.size(), 4u) << c.word;
        EXPECT_EQ(lines.front(), "Uso previsto:");
        EXPECT_EQ(lines.back(), "fine");
        std::string joined;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            joined += lines[i];
            EXPECT_LE(pdf_text_width(lines[i]), pdf_text_width_points) << lines[i];
        }
        EXPECT_EQ(joined, c.word);
        if (!c.piece_lengths.empty()) {
            std::vector<std::size_t> lengths;
            for (std::size_t i = 1; i + 1 < lines.size(); ++i) lengths.push_back(code_point_count(lines[i]));
            EXPECT_EQ(lengths, c.piece_lengths) << c.word;
        }
    }
    // Words that stay on the page stay whole, however wide: "@" x 68 ends at 592 points.
    EXPECT_EQ(pdf_text_lines(repeat("@", 68)), std::vector<std::string>{repeat("@", 68)});
    EXPECT_DOUBLE_EQ(pdf_text_width("AW@è€→"), (667 + 944 + 1015 + 556 + 556 + 556) * 8 / 1000.0);
}

// Words that each fit, on a line of fewer than 100 characters that together would run past the
// right margin: the word that would carry the line past it starts the next line, whole, and
// poppler finds every character inside the page. Skipped where poppler-utils is not installed.
TEST(PdfTextLines, AWordThatWouldPassTheRightMarginStartsTheNextLine)
{
    const std::string w9 = repeat("W", 9);
    const std::string x22 = repeat("x", 22);
    const std::string at51 = repeat("@", 51);
    struct Case {
        std::string before, word;
    };
    const Case cases[] = {
        {"Uso previsto del sistema:", repeat("@", 68)},  // ended at 684 of 595 points
        {repeat(w9 + " ", 6) + w9, w9},                  // 79 characters, 560 points
        {"Nota:", repeat("—", 62)},                      // measured as the byte written, 151
        {"Città", repeat("ÆŒ", 32)},
        {x22, at51 + "iiiiit"},  // 515.45 points: just past the margin
    };
    // Exactly 515 points, at the margin: one line still.
    const std::string at_the_margin = x22 + " " + at51 + "iiiiii";
    EXPECT_EQ(pdf_text_lines(at_the_margin), std::vector<std::string>{at_the_margin});
    EXPECT_DOUBLE_EQ(pdf_text_width(at_the_margin), pdf_text_width_points);

    for (const Case& c : cases) {
        const std::string line = c.before + " " + c.word;
        SCOPED_TRACE(line);
        ASSERT_LT(code_point_count(line), pdf_line_width);
        ASSERT_GT(pdf_text_width(line), pdf_text_width_points);
        EXPECT_EQ(pdf_text_lines("Titolo\n" + line + "\nfine"), (std::vector<std::string>{"Titolo", c.before, c.word, "fine"}));
    }

    testing::TempDir temp;
    for (const Case& c : cases) {
        const std::string line = c.before + " " + c.word;
        SCOPED_TRACE(line);
        testing::write_file(temp / "line.pdf", write_text_pdf(line));
        const auto layout = testing::read_pdf_words(temp / "line.pdf", temp.path());
        if (!layout) GTEST_SKIP() << "pdftotext not installed";
        ASSERT_EQ(layout->pages.size(), 1u);
        EXPECT_EQ(testing::word_texts_within(*layout, 39.0, layout->pages[0].width, layout->pages[0].height),
                  testing::words_of(line));
        ASSERT_FALSE(layout->words.empty());
        // The word stands at the start of the second line.
        EXPECT_NEAR(layout->words.back().x_min, 40.0, 1.0);
        EXPECT_GT(layout->words.back().y_min, layout->words.front().y_max);
    }
}

TEST(PdfEncodeLine, WritesWindows1252Bytes)
{
    struct Case {
        std::string text, bytes;
    };
    const Case cases[] = {
        {"perché è", "perch\xE9 \xE8"},
        {"a — b – c", "a \x97 b \x96 c"},
        {"l’art. ‘x’ “y”", "l\x92" "art. \x91x\x92 \x93y\x94"},
        {"10 €", "10 \x80"},
        {"a → b", "a ? b"},
        {"(1) \\ 2", "\\(1\\) \\\\ 2"},
        {"Š Œ Ž š œ ž Ÿ … • ™ † ‡ ‰ ‹ › ƒ ˆ ˜ ‚ „", "\x8A \x8C \x8E \x9A \x9C \x9E \x9F \x85 \x95 \x99 \x86 \x87 \x89 \x8B \x9B \x83 \x88 \x98 \x82 \x84"},
        {"\u0080\u0097\u009F", "???"},  // C1 controls would print as the typographic characters
        {"ÿ ß ¤", "\xFF \xDF \xA4"},
        {"\U0001F600\uFFFD", "??"},
    };
    for (const Case& c : cases) EXPECT_EQ(pdf_encode_line(c.text), c.bytes) << c.text;
}

TEST(WriteTextPdf, FixedPiecesOfTheFile)
{
    const std::string pdf = write_text_pdf("Ciao (mondo) è");
    EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    const ParsedPdf parsed = parse_pdf(pdf);
    ASSERT_EQ(parsed.size, 6);
    EXPECT_EQ(parsed.objects.at(1), "<< /Type /Catalog /Pages 2 0 R >>");
    EXPECT_EQ(parsed.objects.at(2), "<< /Type /Pages /Count 1 /Kids [4 0 R] >>");
    EXPECT_EQ(parsed.objects.at(3),
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(parsed.objects.at(4), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font "
                                    "<< /F1 3 0 R >> >> /Contents 5 0 R >>");
    EXPECT_EQ(stream_content(parsed.objects.at(5)),
              "BT\n/F1 8 Tf\n40 805 Td\n12 TL\n(Ciao \\(mondo\\) \xE8) Tj\nT*\nET\n");
}

TEST(WriteTextPdf, FiftyEightLinesMakeOnePage)
{
    struct Case {
        std::size_t lines;
        int size;
        std::string pages;
        std::vector<std::size_t> lines_per_page;
    };
    const Case cases[] = {
        {58, 6, "<< /Type /Pages /Count 1 /Kids [4 0 R] >>", {58}},
        {59, 8, "<< /Type /Pages /Count 2 /Kids [4 0 R 6 0 R] >>", {58, 1}},
        {117, 10, "<< /Type /Pages /Count 3 /Kids [4 0 R 6 0 R 8 0 R] >>", {58, 58, 1}},
    };
    for (const Case& c : cases) {
        const ParsedPdf parsed = parse_pdf(write_text_pdf(numbered_lines(c.lines)));
        EXPECT_EQ(parsed.size, c.size);
        EXPECT_EQ(parsed.objects.at(2), c.pages);
        for (std::size_t k = 0; k < c.lines_per_page.size(); ++k) {
            const int page = 4 + 2 * static_cast<int>(k);
            EXPECT_THAT(parsed.objects.at(page), ::testing::HasSubstr("/Contents " + std::to_string(page + 1) + " 0 R"));
            const std::string content = stream_content(parsed.objects.at(page + 1));
            std::size_t shown = 0;
            for (auto at = content.find(") Tj\nT*\n"); at != std::string::npos; at = content.find(") Tj\nT*\n", at + 1)) {
                ++shown;
            }
            EXPECT_EQ(shown, c.lines_per_page[k]) << "page " << k;
            // Each page starts with the next report line.
            EXPECT_THAT(content, ::testing::HasSubstr("(riga " + std::to_string(k * 58 + 1) + ") Tj"));
        }
    }
}

// pdftotext (poppler-utils) reads the words of a real report back, accents and dashes
// included, and finds every character inside the page, also of words wider than a line.
// Skipped where poppler-utils is not installed.
TEST(WriteTextPdf, PdftotextReadsTheReportBack)
{
    testing::TempDir temp;
    const std::string report = testing::read_file(std::filesystem::path(TEST_DATA_DIR) / "report_applicable.txt");
    ASSERT_FALSE(report.empty());
    const auto use_at = report.find("Uso previsto del sistema: ");
    ASSERT_NE(use_at, std::string::npos);
    std::string long_words = report;
    long_words.insert(use_at + 26, repeat("A", 300) + " https://www.esempio.example/" + repeat("cartella-", 18) +
                                       "fine.html?x=1 " + repeat("W", 80) + " ");
    for (const bool with_long_words : {false, true}) {
        const std::string& text = with_long_words ? long_words : report;
        testing::write_file(temp / "report.pdf", write_text_pdf(text));
        const auto layout = testing::read_pdf_words(temp / "report.pdf", temp.path());
        if (!layout) GTEST_SKIP() << "pdftotext not installed";
        const std::vector<std::string> words = testing::word_texts_within(*layout, 39.0, 595.0 - 39.0, 842.0);
        if (!with_long_words) {
            EXPECT_EQ(words, testing::words_of(report));
        } else {
            EXPECT_EQ(layout->joined_text(), testing::without_white_space(text));
        }
    }
}

}  // namespace
}  // namespace velmora
