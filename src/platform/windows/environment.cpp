/*
 * Reads environment variables with the wide Windows call, keeping an unset variable (nothing)
 * apart from an empty one (an empty string), and finds the application-data and temporary folders.
 */
#include "platform/environment.h"

#include "platform/windows/wide.h"

namespace velmora::platform {

namespace windows {

std::optional<std::wstring> environment_variable(const char* name)
{
    const std::wstring wide_name = widen(name);
    ::SetLastError(ERROR_SUCCESS);
    // Asked with no buffer, the call gives the size needed; 0 means unset only when the error,
    // cleared before, says so.
    DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    std::wstring value;
    for (;;) {
        value.resize(size);
        const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
        if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        // A fit returns the length without the null, so below size; e.g. size 6 and "abcde" give
        // 5.
        if (n < size) {
            value.resize(n);
            return value;
        }
        size = n;  // changed in between: try again with the new size
    }
}

}  // namespace windows

std::optional<std::string> environment_variable(const char* name)
{
    auto value = windows::environment_variable(name);
    if (!value) return std::nullopt;
    return windows::narrow(*value);
}

std::optional<std::filesystem::path> application_data_folder()
{
    if (auto appdata = windows::environment_variable("APPDATA")) return std::filesystem::path(*appdata);
    return std::nullopt;
}

std::filesystem::path temporary_folder()
{
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buffer);
    // 0 or a length past the buffer falls back to the Windows temp folder.
    if (n == 0 || n > MAX_PATH + 1) return std::filesystem::path(L"C:\\Windows\\Temp");
    return std::filesystem::path(std::wstring(buffer, n));
}

}  // namespace velmora::platform
