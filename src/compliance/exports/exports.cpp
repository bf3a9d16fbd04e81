/*
 * Writes the report and register exports into one folder under the export root and reports each
 * outcome in the window's status line through unsaved_news, so every message keeps the session's
 * unsaved-changes note. The report leaves as plain text or as RTF built by report_rtf. The
 * register leaves as JSON, followed by the event schema. Every write goes through
 * write_export_file, which creates the folder before writing.
 */
#include "compliance/exports/exports.h"

#include "compliance/operations/event_schema.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "compliance/unicode_text.h"
#include "platform/documents.h"
#include "platform/os_error.h"

namespace velmora {

namespace {

constexpr std::string_view no_report = "Nessun report disponibile.";

// Shared prefix of every failed-write status line, followed by the error text passed back from
// write_export_file.
std::string save_failed(const std::string& error) { return "Errore durante il salvataggio: " + error; }

// Writes a report export and tells the outcome.
void save_report_file(Window& window, const Session& session, std::string_view file_name, std::string_view bytes)
{
    // On success the saved-file panel shows the path; on failure only the status line changes, so
    // a panel shown earlier stays as it was.
    const auto written = write_export_file(file_name, bytes);
    if (written) {
        show_saved_notice(window, session, platform::display_path(written.value()));
    } else {
        window.set_status_text(unsaved_news(session, save_failed(written.error())));
    }
}

// The "?" after the number is the single character an RTF reader shows in place of the escape when
// it cannot use the Unicode value.
void append_unicode_escape(std::string& out, long value)
{
    out += "\\u";
    out += std::to_string(value);
    out += '?';
}

// A UTF-16 unit as RTF writes it: a signed 16-bit number.
long signed_unit(char32_t unit) { return unit < 0x8000 ? static_cast<long>(unit) : static_cast<long>(unit) - 65536; }

}  // namespace

std::filesystem::path export_root_folder()
{
    // Without a known Documents folder the exports go under the data folder's "exports", so a root
    // is always returned.
    if (auto documents = platform::documents_folder()) return *documents;
    return data_folder() / "exports";
}

Result<std::filesystem::path> write_export_file(std::string_view file_name, std::string_view bytes)
{
    using R = Result<std::filesystem::path>;
    // All exports share this one folder; creating it first means a missing folder or parent does
    // not fail the write.
    const auto folder = export_root_folder() / export_folder_name;
    if (auto error = make_folder(folder)) return R::fail(*error);
    const auto target = folder / file_name;
    // The path comes back only when both steps report no error; either step's error text is passed
    // back unchanged.
    if (auto error = write_atomic(target, bytes)) return R::fail(*error);
    return R::ok(target);
}

void show_saved_notice(Window& window, const Session& session, const std::string& path_text)
{
    window.set_saved_notice_text("File: " + path_text);
    window.set_saved_notice_visible(true);
    window.set_status_text(unsaved_news(session, "Report salvato sul computer."));
}

std::string report_rtf(std::string_view report)
{
    // Fixed header: ANSI character set, a one-entry font table, and \fs20, a size in half points
    // (10 pt).
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Calibri;}}\\fs20\n";
    // Room for the text plus as much again, since escapes lengthen every non-ASCII character.
    out.reserve(out.size() + report.size() * 2);
    std::size_t pos = 0;
    while (pos < report.size()) {
        // Reads one code point at pos and moves pos past it, so the loop walks the UTF-8 text by
        // character, not by byte.
        const char32_t c = next_code_point(report, pos);
        if (c == '\n') {
            // Each newline becomes a paragraph break; a carriage return is below 0x80 and passes
            // through unchanged.
            out += "\\par\n";
        } else if (c == '\\' || c == '{' || c == '}') {
            // Backslash and braces are RTF control characters, so each is written with a backslash
            // before it.
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c <= 0xFFFF) {
            append_unicode_escape(out, signed_unit(c));
        } else {
            // Beyond the 16-bit range: the UTF-16 surrogate pair, one escape per unit.
            const char32_t v = c - 0x10000;
            append_unicode_escape(out, signed_unit(0xD800 + (v >> 10)));
            append_unicode_escape(out, signed_unit(0xDC00 + (v & 0x3FF)));
        }
    }
    // Closes the group opened at the start of the header.
    out += '}';
    return out;
}

void export_report_txt(Window* window, const Session& session)
{
    if (window == nullptr) return;
    // An empty report writes no file; only the status line says there is none.
    if (session.current_report.empty()) {
        window->set_status_text(unsaved_news(session, std::string(no_report)));
        return;
    }
    save_report_file(*window, session, "velmora-eu-report.txt", session.current_report);
}

void export_report_rtf(Window* window, const Session& session)
{
    if (window == nullptr) return;
    if (session.current_report.empty()) {
        window->set_status_text(unsaved_news(session, std::string(no_report)));
        return;
    }
    save_report_file(*window, session, "velmora-eu-report.rtf", report_rtf(session.current_report));
}

void export_register(Window* window, const Session& session)
{
    if (window == nullptr) return;
    // The register goes first; when it fails, the schema is not written at all.
    const auto register_copy = write_export_file("velmora-eu-registro.json", serialize_state(session.state));
    if (!register_copy) {
        window->set_status_text(unsaved_news(session, save_failed(register_copy.error())));
        return;
    }
    // The schema is written only after the register succeeded; its failure does not undo the
    // register copy, and the status names both outcomes.
    const auto schema = write_export_file(event_schema_file_name, event_schema_text);
    const std::string exported = "Registro esportato: " + platform::display_path(register_copy.value());
    if (schema) {
        window->set_status_text(
            unsaved_news(session, exported + ". Schema esportato: " + platform::display_path(schema.value())));
    } else {
        window->set_status_text(unsaved_news(session, exported + ". ERRORE schema: " + schema.error()));
    }
}

}  // namespace velmora
