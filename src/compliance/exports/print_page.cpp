/*
 * Makes the report's PDF through an HTML print page. print_page_html turns each report line into
 * styled HTML with the emblem beside the title, and export_report_pdf writes that page into the
 * export folder. When find_pdf_browser returns a program, it prints the page headless to a
 * temporary file; only output read back whole and starting with "%PDF-" is saved under the final
 * name. A time-out, non-zero exit, or unusable output falls back to write_text_pdf, while a
 * program that cannot be started ends the export with an error. The print page is removed once a
 * PDF is saved and left in place otherwise.
 */
#include "compliance/exports/print_page.h"

#include <system_error>

#include "compliance/exports/exports.h"
#include "compliance/exports/pdf_writer.h"
#include "compliance/exports/report_emblem.h"
#include "compliance/register/register_file.h"
#include "compliance/text_trim.h"
#include "compliance/unicode_text.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/programs.h"
#include "platform/safe_files.h"

namespace velmora {

namespace {

// The result classes match those chosen in block, and footer is hidden because the bottom margin
// box already prints that line on each page.
constexpr std::string_view page_style =
    "@page { size: A4; margin: 17mm 16mm 18mm; }\n"
    "* { box-sizing: border-box; }\n"
    "body { margin: 0; color: #101828; font-family: \"Segoe UI\", Arial, sans-serif; font-size: 9.5pt; "
    "line-height: 1.42; }\n"
    "header { display: flex; align-items: center; gap: 14px; margin: 0 0 18px; padding: 12px 18px; "
    "color: #fff; background: #003399; border-bottom: 5px solid #ffcc00; }\n"
    "header img { width: 58px; height: 58px; object-fit: contain; flex: 0 0 58px; }\n"
    "h1 { margin: 0; color: #fff; font-size: 19pt; line-height: 1.2; }\n"
    "h2 { margin: 18px 0 8px; padding: 7px 10px; color: #003399; background: #eef4ff; "
    "border-left: 4px solid #ffcc00; font-size: 12.5pt; page-break-after: avoid; }\n"
    ".line { margin: 2px 0; overflow-wrap: anywhere; }\n"
    ".space { height: 5px; }\n"
    ".result { margin: 8px 0; padding: 10px 12px; font-size: 13pt; font-weight: 700; border: 2px solid; }\n"
    ".result.yes { color: #087443; background: #eaf8f0; }\n"
    ".result.no { color: #b42318; background: #fff0ef; }\n"
    // The maker's line goes in every page's bottom margin, where no report text can be. A
    // fixed element placed below the page area is drawn at the next page's top instead.
    "@page { @bottom-center { content: \"Quintavo\"; vertical-align: top; margin-top: 4mm; padding-top: 5px; "
    "color: #003399; border-top: 1px solid #9db6df; font-family: \"Segoe UI\", Arial, sans-serif; "
    "font-size: 8.5pt; font-weight: 700; text-align: right; } }\n"
    "footer { display: none; }\n";

// The browser prints to this name first; only a real PDF is then saved under the
// final name, so neither a failed print nor an old file can pass for the new PDF.
constexpr std::string_view browser_output_name = "velmora-eu-report.pdf.part";

// Largest PDF accepted from the browser.
constexpr std::uintmax_t max_browser_pdf = 256u * 1024 * 1024;

bool has_lowercase(std::string_view text)
{
    // Walks the text by code point rather than by byte, testing each with is_lowercase.
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_lowercase(next_code_point(text, pos))) return true;
    }
    return false;
}

// "4. REGOLE E CONTROLLI DA RISPETTARE": digits, ". ", then no lowercase letter.
bool is_heading(std::string_view trimmed)
{
    const auto dot = trimmed.find(". ");
    if (dot == std::string_view::npos || dot == 0) return false;
    // Only the text before the first ". " must be digits: "12. FINE" is a heading, while "Nota.
    // X", "12. Fine" and ". X" (dot at 0) are not.
    for (const char c : trimmed.substr(0, dot)) {
        if (c < '0' || c > '9') return false;
    }
    return !has_lowercase(trimmed.substr(dot + 2));
}

std::string block(std::string_view line)
{
    // Tests run on the trimmed line, but the untrimmed line is what is escaped and printed. The
    // order matters: a numbered heading wins over the result test.
    const std::string_view trimmed = trim_white_space(line);
    const std::string escaped = html_escape(line);
    if (is_heading(trimmed)) return "<h2>" + escaped + "</h2>";
    if (trimmed.starts_with("RISULTATO:")) {
        // A result line ending in "SÌ" gets the yes class; any other result line gets the no
        // class.
        const char* cls = trimmed.ends_with("S\u00CC") ? "result yes" : "result no";
        return std::string("<div class=\"") + cls + "\">" + escaped + "</div>";
    }
    if (trimmed.empty()) return "<div class=\"space\"></div>";
    // A line that is exactly the maker's name becomes a footer element, which the page style
    // hides.
    if (trimmed == "Quintavo") return "<footer>Quintavo</footer>";
    return "<div class=\"line\">" + escaped + "</div>";
}

// A failed removal is ignored here; print_with_browser checks afterwards whether the file is
// really gone.
void remove_quietly(const std::filesystem::path& path) { (void)platform::remove_file(path); }

void report_failure(Window& window, const Session& session, const std::string& error)
{
    window.set_status_text(unsaved_news(session, "Errore durante il salvataggio: " + error));
}

// Saves the finished PDF under its final name; the print page goes once it exists.
void save_pdf(Window& window, const Session& session, std::string_view bytes, const std::filesystem::path& page)
{
    // The final PDF goes through write_export_file into the same folder as the page; the page is
    // removed only after this write succeeds, so a failed save leaves it in place.
    const auto pdf = write_export_file(report_pdf_file_name, bytes);
    if (!pdf) {
        report_failure(window, session, pdf.error());
        return;
    }
    remove_quietly(page);
    show_saved_notice(window, session, platform::display_path(pdf.value()));
}

enum class Print { done, failed, fall_back };

// Prints the page with the browser. `done` and `failed` have set the status; `fall_back`
// leaves the PDF to the built-in writer.
Print print_with_browser(Window& window, const Session& session, const std::filesystem::path& browser,
                         const std::filesystem::path& page, std::chrono::milliseconds time_limit)
{
    const auto output = page.parent_path() / browser_output_name;
    // Removing any earlier output and then checking that it is gone ensures the file read later
    // can only come from this run.
    remove_quietly(output);
    if (platform::file_status(output, false).kind != platform::FileKind::missing) {
        return Print::fall_back;  // a leftover that cannot be removed could pass for the print
    }
    const std::vector<std::string> arguments{
        "--headless=new",
        "--disable-gpu",
        "--no-pdf-header-footer",
        "--print-to-pdf=" + platform::path_utf8(output),
        file_address(page),
    };
    const auto run = platform::run_and_wait(browser, arguments, time_limit);
    if (!run) {
        remove_quietly(output);
        // Only a program that cannot be started counts as failed; the export then stops with the
        // error instead of using the built-in writer.
        report_failure(window, session, "impossibile avviare il generatore PDF: " + run.error());
        return Print::failed;
    }
    // A time-out or non-zero exit may leave a partial file, so it is removed and the built-in
    // writer takes over.
    if (run.value().timed_out || run.value().exit_code != 0) {
        remove_quietly(output);
        return Print::fall_back;
    }
    // The read is capped at max_browser_pdf (256 MiB); the temporary file is removed whatever the
    // outcome, because only the bytes in memory are kept.
    const auto printed = platform::read_regular_file(output, max_browser_pdf);
    remove_quietly(output);
    if (printed.status != platform::ReadStatus::ok || !printed.bytes.starts_with("%PDF-")) {
        return Print::fall_back;
    }
    // Returns done even when the final write fails, because save_pdf has then set the error status
    // itself.
    save_pdf(window, session, printed.bytes, page);
    return Print::done;
}

}  // namespace

std::string html_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Only these four characters are replaced; every other byte, including each byte of multi-byte
    // UTF-8, is copied unchanged.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string print_page_html(std::string_view report)
{
    std::string page = "<!doctype html><html lang=\"it\"><head><meta charset=\"utf-8\"><style>\n";
    page += page_style;
    page += "</style></head><body>";
    const auto lines = split_report_lines(report);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first report line becomes the title beside the emblem, which is embedded as base64
        // data so the page needs no other file.
        if (i == 0) {
            page += "<header><img src=\"data:image/png;base64,";
            page += base64_encode(report_emblem_png());
            page += "\" alt=\"Velmora EU\"><h1>";
            page += html_escape(lines[0]);
            page += "</h1></header>";
        } else {
            page += block(lines[i]);
        }
    }
    page += "</body></html>";
    return page;
}

std::string file_address(const std::filesystem::path& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    // UTF-8 on every system: the ANSI code page would change or lose non-ASCII names.
    const std::u8string utf8 = path.generic_u8string();
    const std::string generic(utf8.begin(), utf8.end());
    // An absolute path in generic form starts with "/" on POSIX systems, giving three slashes in
    // total; a path starting with a drive letter gets the third slash added.
    std::string address = generic.starts_with('/') ? "file://" : "file:///";
    for (const char ch : generic) {
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
        if (keep) {
            address += ch;
        } else {
            address += '%';
            address += hex[c >> 4];
            address += hex[c & 15];
        }
    }
    return address;
}

void export_report_pdf(Window* window, const Session& session)
{
    // Uses the default limit browser_time_limit.
    export_report_pdf(window, session, browser_time_limit);
}

void export_report_pdf(Window* window, const Session& session, std::chrono::milliseconds time_limit)
{
    if (window == nullptr) return;
    if (session.current_report.empty()) {
        window->set_status_text(unsaved_news(session, "Nessun report disponibile."));
        return;
    }
    // The page is written before any program is looked for, so a failed page write stops the
    // export even though the built-in writer does not need the page.
    const auto page = write_export_file(print_page_file_name, print_page_html(session.current_report));
    if (!page) {
        report_failure(*window, session, page.error());
        return;
    }
    // No program found, or a fall_back result, leads to the built-in writer; done and failed
    // return here with the status already set.
    if (const auto browser = platform::find_pdf_browser()) {
        if (print_with_browser(*window, session, *browser, page.value(), time_limit) != Print::fall_back) return;
    }
    // The built-in PDF is saved the same way as the browser's, so the page is removed only if this
    // save succeeds.
    save_pdf(*window, session, write_text_pdf(session.current_report), page.value());
}

}  // namespace velmora
