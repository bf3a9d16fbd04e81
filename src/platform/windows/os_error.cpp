#include "platform/os_error.h"

#include <cerrno>

#include "platform/windows/wide.h"

namespace velmora::platform {

namespace {

// The system's text of a Windows error code, without the ".\r\n" it ends with, so that
// it reads like the other systems' texts inside "{text} (os error {n})".
std::string windows_message(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD n = ::FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) return "Unknown error " + std::to_string(code);
    return windows::narrow(text);
}

}  // namespace

// errno values have their own numbering on Windows: read through the generic category,
// never the system one, which would take them as Windows codes (17 is "not same device").
std::string os_error_text(int errno_value)
{
    return std::generic_category().message(errno_value) + " (os error " + std::to_string(errno_value) + ")";
}

std::string os_error_text(const std::error_code& error)
{
    if (error.category() == std::system_category()) {
        return windows_message(static_cast<DWORD>(error.value())) + " (os error " + std::to_string(error.value()) + ")";
    }
    if (error.category() == std::generic_category()) return os_error_text(error.value());
    return error.message();
}

std::string display_path(const std::filesystem::path& path) { return windows::narrow(path.native()); }

std::string path_utf8(const std::filesystem::path& path) { return windows::narrow(path.native()); }

std::filesystem::path utf8_path(std::string_view text) { return std::filesystem::path(windows::widen(text)); }

}  // namespace velmora::platform
