#pragma once

// The report as an HTML print page, and the PDF export that prints it with a browser
// or, when that gives no PDF, writes a plain PDF itself.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "compliance/register/session.h"
#include "compliance/window/window.h"

namespace velmora {

inline constexpr std::string_view print_page_file_name = "velmora-eu-report-stampa.html";
inline constexpr std::string_view report_pdf_file_name = "velmora-eu-report.pdf";

// How long the browser may take to print before it is ended and the built-in writer
// takes over.
inline constexpr std::chrono::milliseconds browser_time_limit{60'000};

// "&", "<", ">" and '"' as entities, in that order; apostrophes stay.
std::string html_escape(std::string_view text);

// The whole print page of a report, the emblem embedded as a base64 data address.
std::string print_page_html(std::string_view report);

// The file address of a local path, every byte outside A-Z a-z 0-9 - . _ ~ / : encoded
// as %XX, so that "#", "?", "%" and spaces in a folder name keep their meaning.
std::string file_address(const std::filesystem::path& path);

// Handler of save_pdf; does nothing when `window` is null. Only reads the Session.
void export_report_pdf(Window* window, const Session& session);
void export_report_pdf(Window* window, const Session& session, std::chrono::milliseconds time_limit);

}  // namespace velmora
