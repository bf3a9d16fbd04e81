#pragma once

// The export folder ("Velmora EU" under the user's Documents folder), the one routine
// that writes a file into it, the saved-file confirmation, and the report and register
// exports.

#include <filesystem>
#include <string>
#include <string_view>

#include "compliance/result.h"
#include "compliance/register/session.h"
#include "compliance/window/window.h"

namespace velmora {

// Name of the application's folder inside the export root.
inline constexpr std::string_view export_folder_name = "Velmora EU";

// USERPROFILE joined with "Documents" when USERPROFILE is set (whatever its value);
// otherwise the user's Documents folder of this system, and when even that is unknown
// the data folder's "exports". Read anew at every call. Cannot fail.
std::filesystem::path export_root_folder();

// Writes `bytes` whole as `file_name` inside the export folder, creating the folder
// and its parents first. Gives the file's full path, or the error text
// ("impossibile creare {}: {}" or write_atomic's text).
Result<std::filesystem::path> write_export_file(std::string_view file_name, std::string_view bytes);

// After a report file was saved: "File: {path}", panel open, "Report salvato sul computer."
// (with unsaved_news).
void show_saved_notice(Window& window, const Session& session, const std::string& path_text);

// The report as an RTF document (fixed header, \par per line, escapes, \uN? per character).
std::string report_rtf(std::string_view report);

// Handlers of save_txt, save_rtf and save_register. `window` is null when the window is
// gone: they then do nothing. They only read the Session.
void export_report_txt(Window* window, const Session& session);
void export_report_rtf(Window* window, const Session& session);
void export_register(Window* window, const Session& session);

}  // namespace velmora
