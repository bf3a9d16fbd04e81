#include "platform/windows/wide.h"

#include <chrono>
#include <climits>
#include <thread>

namespace velmora::platform::windows {

std::wstring widen(std::string_view utf8)
{
    if (utf8.empty()) return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int size = static_cast<int>(utf8.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
    return out;
}

std::string narrow(std::wstring_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            put(0x10000 + ((u - 0xD800) << 10) + (static_cast<char32_t>(utf16[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return out;
}

std::wstring system_path(const std::filesystem::path& path)
{
    const std::wstring& native = path.native();
    // Below this length every call takes the path as it is (CreateDirectoryW has the lowest limit).
    constexpr std::size_t classic_limit = 240;
    if (native.size() < classic_limit || native.starts_with(L"\\\\?\\")) return native;
    const DWORD needed = ::GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return native;
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(native.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) return native;
    full.resize(written);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool held_by_another_program(DWORD code)
{
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

namespace {

constexpr auto held_open_patience = std::chrono::milliseconds(1000);

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A pause of about half a millisecond: a timer of high resolution where the system has one
// (the ordinary sleep lasts a tick of about 15 ms), else the rest of the time slice.
class ShortPause {
public:
    ShortPause()
        : timer_(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS))
    {
    }
    void operator()() const
    {
        LARGE_INTEGER due{};
        due.QuadPart = -5000;  // 0.5 ms, in units of 100 ns, relative
        if (timer_ && ::SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE) &&
            ::WaitForSingleObject(timer_.get(), 100) == WAIT_OBJECT_0) {
            return;
        }
        if (!::SwitchToThread()) ::Sleep(0);
    }

private:
    Handle timer_;
};

}  // namespace

DWORD retry_while_held(const std::function<DWORD()>& attempt, bool access_denied_too)
{
    const auto held = [access_denied_too](DWORD code) {
        return held_by_another_program(code) || (access_denied_too && code == ERROR_ACCESS_DENIED);
    };
    DWORD result = attempt();
    if (result == 0 || !held(result)) return result;
    const ShortPause pause;
    const auto give_up = std::chrono::steady_clock::now() + held_open_patience;
    while (std::chrono::steady_clock::now() < give_up) {
        pause();
        result = attempt();
        if (result == 0 || !held(result)) return result;
    }
    return result;
}

std::error_code windows_error(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

std::error_code last_error() { return windows_error(::GetLastError()); }

}  // namespace velmora::platform::windows
