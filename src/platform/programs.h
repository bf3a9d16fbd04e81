#pragma once

// Where the outside programs are: the browser that prints a page to PDF, the file
// manager and the system's web-address handler.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

struct Command {
    std::filesystem::path program;
    std::vector<std::string> arguments;
};

// The full path of an executable file `name` in a folder of PATH, or none. Only absolute
// entries of PATH are searched, never the current folder. On Windows PATH is split on ";",
// its absolute entries have a drive letter or are shares ("\\server\share"), and a name
// without a program extension gets each of PATHEXT's in turn (batch files excepted: they
// would run through the command interpreter).
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// The browser that prints HTML to PDF: Microsoft Edge under ProgramFiles(x86), then under
// ProgramFiles ("Microsoft/Edge/Application/msedge.exe", first that is a file). On Windows
// nothing else; elsewhere, where no Edge is installed that way, a Chromium-family browser on
// PATH (chromium, google-chrome, microsoft-edge). None when no browser is installed.
std::optional<std::filesystem::path> find_pdf_browser();

namespace detail {
// The system's browser when no Edge is found: none on Windows.
std::optional<std::filesystem::path> pdf_browser_stand_in();
}  // namespace detail

// Opens a web address in the default browser (the address is passed unchanged). On Windows
// the system's rundll32.exe from the System32 folder of the Windows folder (SystemRoot when
// that is an absolute path, else the system's), never one found on PATH.
Command url_handler_command(const std::string& address);

// Shows a folder in the file manager (the path is the single argument). On Windows the
// system's explorer.exe from the Windows folder (as above), never one found on PATH.
Command file_manager_command(const std::filesystem::path& folder);

}  // namespace velmora::platform
