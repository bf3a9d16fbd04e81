#include "platform/os_error.h"

#include <cerrno>

#include "platform/windows/wide.h"

namespace velmora::platform {

namespace {

// The system's text of a Windows error code, without the ".\r\n" it ends with, so that it
// reads like the other systems' texts inside "{text} (os error {n})". Inserts ("%1") are
// filled with `subject` (the file or program the error is about); without one an insert and
// the space before it are left out, so no "%1" is ever shown.
std::string windows_message(DWORD code, std::string_view subject)
{
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD n = ::FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const std::wstring raw = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
    if (buffer != nullptr) ::LocalFree(buffer);

    const std::wstring filler = windows::widen(subject);
    std::wstring text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == L'%' && i + 1 < raw.size() && raw[i + 1] >= L'1' && raw[i + 1] <= L'9') {
            std::size_t end = i + 1;
            while (end < raw.size() && raw[end] >= L'0' && raw[end] <= L'9') ++end;
            // "%1!s!": the insert's format goes with it.
            if (end < raw.size() && raw[end] == L'!') {
                const std::size_t close = raw.find(L'!', end + 1);
                if (close != std::wstring::npos) end = close + 1;
            }
            if (filler.empty()) {
                while (!text.empty() && text.back() == L' ') text.pop_back();
            } else {
                text += filler;
            }
            i = end - 1;
            continue;
        }
        // "%%", "%n", "%0" and the like: the character they stand for, or nothing.
        if (raw[i] == L'%' && i + 1 < raw.size()) {
            const wchar_t next = raw[++i];
            if (next == L'n' || next == L'r') text += L' ';
            else if (next == L'%' || next == L'.' || next == L'!') text += next;
            continue;
        }
        text += raw[i];
    }
    for (wchar_t& c : text) {
        if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
    }
    while (!text.empty() && (text.back() == L' ' || text.back() == L'.')) text.pop_back();
    std::wstring single;
    for (const wchar_t c : text) {
        if (c == L' ' && !single.empty() && single.back() == L' ') continue;
        single += c;
    }
    while (!single.empty() && single.front() == L' ') single.erase(single.begin());
    if (single.empty()) return "Unknown error " + std::to_string(code);
    return windows::narrow(single);
}

std::string windows_text(DWORD code, std::string_view subject)
{
    return windows_message(code, subject) + " (os error " + std::to_string(code) + ")";
}

// The Windows code of the same cause as an errno value, which the C runtime and the standard
// library give for their own failures. Shown as an errno, the number would read as another
// Windows error (21 is "device not ready", 20 "bad unit"). Zero when none fits.
DWORD windows_code_of(int errno_value)
{
    switch (errno_value) {
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EIO: return ERROR_GEN_FAILURE;
    case E2BIG: return ERROR_BAD_ENVIRONMENT;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_BUSY;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    // A folder where a file was meant: what the system itself says when a folder is opened
    // as a file.
    case EISDIR: return ERROR_ACCESS_DENIED;
    // A file where a folder was meant.
    case ENOTDIR: return ERROR_DIRECTORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    default: return 0;
    }
}

}  // namespace

// An errno value on Windows is told as the Windows error of the same cause, with that error's
// own text and code; one with no such error keeps its own text and shows no code, which would
// read as a Windows code.
std::string os_error_text(int errno_value)
{
    if (const DWORD code = windows_code_of(errno_value)) return windows_text(code, {});
    return std::generic_category().message(errno_value);
}

std::string os_error_text(const std::error_code& error) { return os_error_text(error, {}); }

std::string os_error_text(const std::error_code& error, std::string_view subject)
{
    if (error.category() == std::system_category()) return windows_text(static_cast<DWORD>(error.value()), subject);
    if (error.category() == std::generic_category()) return os_error_text(error.value());
    return error.message();
}

std::string display_path(const std::filesystem::path& path) { return windows::narrow(path.native()); }

std::string path_utf8(const std::filesystem::path& path) { return windows::narrow(path.native()); }

std::filesystem::path utf8_path(std::string_view text) { return std::filesystem::path(windows::widen(text)); }

}  // namespace velmora::platform
