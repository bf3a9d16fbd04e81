#pragma once

// The words of a PDF with their boxes, as poppler's pdftotext -bbox reads them: what a
// reader sees where, for tests of printed pages.

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/programs.h"
#include "support/test_files.h"

namespace velmora::testing {

struct PdfWord {
    std::size_t page = 0;  // from 0
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // points, y from the page's top
    std::string text;
};

struct PdfPage {
    double width = 0, height = 0;
};

struct PdfLayout {
    std::vector<PdfPage> pages;
    std::vector<PdfWord> words;

    // Every word's text, in reading order, with nothing between them.
    std::string joined_text() const
    {
        std::string out;
        for (const PdfWord& w : words) out += w.text;
        return out;
    }
};

namespace pdf_words_detail {

inline double attribute(std::string_view tag, std::string_view name)
{
    const std::string key = " " + std::string(name) + "=\"";
    const auto at = tag.find(key);
    if (at == std::string_view::npos) return 0;
    return std::stod(std::string(tag.substr(at + key.size())));
}

inline std::string unescape(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, c] : entities) {
            if (text.substr(i).starts_with(entity)) {
                out += c;
                i += entity.size() - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i];
    }
    return out;
}

}  // namespace pdf_words_detail

// Runs pdftotext -bbox on `pdf`; none when poppler-utils is not installed.
inline std::optional<PdfLayout> read_pdf_words(const std::filesystem::path& pdf, const std::filesystem::path& scratch)
{
    const auto pdftotext = platform::find_on_path("pdftotext");
    if (!pdftotext) return std::nullopt;
    const auto out = scratch / "pdf-words.html";
    const auto run = platform::run_and_wait(*pdftotext, {"-bbox", "-enc", "UTF-8", pdf.string(), out.string()},
                                            std::chrono::seconds(60));
    if (!run || run.value().exit_code != 0) throw std::runtime_error("pdftotext -bbox failed on " + pdf.string());
    const std::string html = read_file(out);
    PdfLayout layout;
    std::size_t pos = 0;
    while (true) {
        const auto tag = html.find('<', pos);
        if (tag == std::string::npos) break;
        const auto tag_end = html.find('>', tag);
        const std::string_view head(html.data() + tag, tag_end - tag + 1);
        pos = tag_end + 1;
        if (head.starts_with("<page ")) {
            layout.pages.push_back({pdf_words_detail::attribute(head, "width"),
                                    pdf_words_detail::attribute(head, "height")});
        } else if (head.starts_with("<word ")) {
            const auto close = html.find("</word>", pos);
            layout.words.push_back({layout.pages.size() - 1, pdf_words_detail::attribute(head, "xMin"),
                                    pdf_words_detail::attribute(head, "yMin"),
                                    pdf_words_detail::attribute(head, "xMax"),
                                    pdf_words_detail::attribute(head, "yMax"),
                                    pdf_words_detail::unescape(std::string_view(html).substr(pos, close - pos))});
            pos = close + 7;
        }
    }
    return layout;
}

// The texts of `layout`'s words in reading order, each a failed test when it passes `left`,
// `right` or `bottom` (points, y from the page's top).
inline std::vector<std::string> word_texts_within(const PdfLayout& layout, double left, double right, double bottom)
{
    std::vector<std::string> texts;
    for (const PdfWord& w : layout.words) {
        texts.push_back(w.text);
        EXPECT_GE(w.x_min, left) << w.text;
        EXPECT_LE(w.x_max, right) << w.text;
        EXPECT_LE(w.y_max, bottom) << w.text;
    }
    return texts;
}

// The words of `text` as white space separates them: what a reader should find, in order.
inline std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// `text` without any white space: what is left to compare when lines wrap differently.
inline std::string without_white_space(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out += c;
    }
    return out;
}

}  // namespace velmora::testing
