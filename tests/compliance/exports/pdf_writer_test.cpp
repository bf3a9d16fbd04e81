#include "compliance/exports/pdf_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/process.h"
#include "platform/programs.h"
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
        {"a " + word_130 + " b", {"a", word_130, "b"}},
        {accented_99, {accented_99}},
    };
    for (const Case& c : cases) EXPECT_EQ(pdf_text_lines(c.report), c.lines) << c.report;
    EXPECT_EQ(exactly_100.size(), 100u);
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
// included. Skipped where poppler-utils is not installed.
TEST(WriteTextPdf, PdftotextReadsTheReportBack)
{
    const auto pdftotext = platform::find_on_path("pdftotext");
    if (!pdftotext) GTEST_SKIP() << "pdftotext not installed";
    testing::TempDir temp;
    const std::string report = testing::read_file(std::filesystem::path(TEST_DATA_DIR) / "report_applicable.txt");
    ASSERT_FALSE(report.empty());
    testing::write_file(temp / "report.pdf", write_text_pdf(report));
    const auto run = platform::run_and_wait(*pdftotext, {"-enc", "UTF-8", (temp / "report.pdf").string(),
                                                         (temp / "report.txt").string()},
                                            60s);
    ASSERT_TRUE(run) << run.error();
    ASSERT_EQ(run.value().exit_code, 0);
    const auto words = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    };
    EXPECT_EQ(words(testing::read_file(temp / "report.txt")), words(report));
}

}  // namespace
}  // namespace velmora
