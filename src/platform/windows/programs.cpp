#include "platform/programs.h"

#include <cwctype>

#include "platform/environment.h"
#include "platform/windows/wide.h"

namespace velmora::platform {

namespace {

std::wstring lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The extensions of PATHEXT that name programs. Batch files are left out: the system runs
// them through the command interpreter, which would read the arguments as commands.
std::vector<std::wstring> program_extensions()
{
    const std::wstring value = windows::widen(environment_variable("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD"));
    std::vector<std::wstring> extensions;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(L';', start), value.size());
        const std::wstring extension = lower(value.substr(start, end - start));
        if (extension.size() > 1 && extension.front() == L'.' && extension != L".bat" && extension != L".cmd") {
            extensions.push_back(extension);
        }
        start = end + 1;
    }
    return extensions;
}

// "C:\..." or "C:/..." and "\\server\share\...": the only entries that do not depend on the
// current folder or drive.
bool absolute_entry(std::wstring_view entry)
{
    if (entry.size() >= 3 && std::iswalpha(entry[0]) && entry[1] == L':' && (entry[2] == L'\\' || entry[2] == L'/')) {
        return true;
    }
    return entry.size() >= 3 && (entry[0] == L'\\' || entry[0] == L'/') && (entry[1] == L'\\' || entry[1] == L'/');
}

bool is_file(const std::filesystem::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(windows::system_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_on_path(std::string_view name)
{
    if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
    const std::wstring wide_name = windows::widen(name);
    const auto extensions = program_extensions();
    // A name with a program extension is taken as it is; any other gets each extension in turn.
    std::vector<std::wstring> candidates;
    const std::wstring given = lower(std::filesystem::path(wide_name).extension().native());
    for (const auto& extension : extensions) {
        if (given == extension) candidates = {wide_name};
    }
    if (candidates.empty()) {
        for (const auto& extension : extensions) candidates.push_back(wide_name + extension);
    }

    const std::wstring path = windows::widen(environment_variable("PATH").value_or(""));
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L';', start), path.size());
        std::wstring entry = path.substr(start, end - start);
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
        // Empty and relative entries name the current folder, whose programs are not ours to run.
        if (absolute_entry(entry)) {
            for (const auto& candidate : candidates) {
                const auto full = std::filesystem::path(entry) / candidate;
                if (is_file(full)) return full;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

namespace {

// The Windows folder: SystemRoot, which the system sets for every process and itself uses
// to name the folder, when it is an absolute path; else the system's answer.
std::filesystem::path windows_folder()
{
    if (auto root = windows::environment_variable("SystemRoot"); root && absolute_entry(*root)) {
        return std::filesystem::path(*root);
    }
    wchar_t buffer[MAX_PATH + 1];
    const UINT n = ::GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return std::filesystem::path(L"C:\\Windows");
    return std::filesystem::path(std::wstring(buffer, n));
}

// A program of the system itself, from the Windows folder or its System32 folder: never
// looked up on PATH, where a folder of the user's could come first.
std::filesystem::path system_program(bool system32, const wchar_t* name)
{
    const std::filesystem::path folder = windows_folder();
    return system32 ? folder / L"System32" / name : folder / name;
}

}  // namespace

Command url_handler_command(const std::string& address)
{
    return {system_program(true, L"rundll32.exe"), {"url.dll,FileProtocolHandler", address}};
}

Command file_manager_command(const std::filesystem::path& folder)
{
    return {system_program(false, L"explorer.exe"), {windows::narrow(folder.native())}};
}

// Edge alone prints the page: another browser found on PATH is none of the user's choosing.
std::optional<std::filesystem::path> detail::pdf_browser_stand_in() { return std::nullopt; }

}  // namespace velmora::platform
