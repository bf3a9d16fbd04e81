#include "platform/windows/wide.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include "platform/file_time.h"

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

namespace {

// A name that the system's clean-up of a path would not take as it is: a device name
// ("AUX.json" is the device AUX in any folder; CON, PRN, NUL, COM1-9, LPT1-9 too, with any
// extension) or a name ending with a dot or a space, which the clean-up drops.
bool changed_by_cleanup(std::wstring_view name)
{
    if (name.empty() || name == L"." || name == L"..") return false;
    if (name.back() == L'.' || name.back() == L' ') return true;
    std::wstring base(name.substr(0, name.find(L'.')));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$") {
        return true;
    }
    if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT"))) {
        const wchar_t digit = base[3];
        return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
    }
    return false;
}

// The full path by rule, not by the system's clean-up: made absolute from the current folder,
// "." and ".." resolved, separators made backslashes; every name stays exactly as given.
std::wstring full_path_as_given(const std::filesystem::path& path)
{
    const std::wstring& native = path.native();
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (native.size() > 2 && separator(native[0]) && separator(native[1])) {
        // A share: "\\server\share\..." is cleaned below its two leading separators.
        std::wstring rest = std::filesystem::path(native.substr(2)).lexically_normal().native();
        for (wchar_t& c : rest) {
            if (c == L'/') c = L'\\';
        }
        while (!rest.empty() && rest.back() == L'\\') rest.pop_back();
        return L"\\\\" + rest;
    }
    std::filesystem::path absolute = path;
    if (!path.has_root_directory()) {
        // "C:name" is relative to the current folder of drive C:, a bare name to the current folder.
        const std::wstring base = path.has_root_name() ? path.root_name().native() : std::wstring(L".");
        const DWORD needed = ::GetFullPathNameW(base.c_str(), 0, nullptr, nullptr);
        std::wstring folder(needed, L'\0');
        const DWORD written = needed == 0 ? 0 : ::GetFullPathNameW(base.c_str(), needed, folder.data(), nullptr);
        folder.resize(written < needed ? written : 0);
        absolute = std::filesystem::path(folder) / path.relative_path();
    }
    std::wstring full = absolute.lexically_normal().native();
    for (wchar_t& c : full) {
        if (c == L'/') c = L'\\';
    }
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    return full;
}

}  // namespace

std::wstring system_path(const std::filesystem::path& path)
{
    const std::wstring& native = path.native();
    if (native.starts_with(L"\\\\?\\") || native.starts_with(L"\\\\.\\")) return native;
    // Below this length every call takes the path as it is (CreateDirectoryW has the lowest
    // limit), unless a name in it would be changed on the way.
    constexpr std::size_t classic_limit = 240;
    bool as_given = native.size() >= classic_limit;
    for (const auto& name : path.relative_path()) {
        if (as_given) break;
        as_given = changed_by_cleanup(name.native());
    }
    if (!as_given) return native;
    const std::wstring full = full_path_as_given(path);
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

namespace {

MoveProbe& move_probe()
{
    static MoveProbe probe;
    return probe;
}

}  // namespace

void set_move_probe(MoveProbe probe) { move_probe() = std::move(probe); }

DWORD move_file(const std::wstring& from, const std::wstring& to, DWORD flags)
{
    if (const MoveProbe& probe = move_probe()) return probe(from, to, flags);
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) ? DWORD{0} : ::GetLastError();
}

std::error_code windows_error(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

std::error_code last_error() { return windows_error(::GetLastError()); }

std::int64_t unix_nanoseconds(const FILETIME& time)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr std::int64_t ticks_1601_to_1970 = 116444736000000000;
    constexpr std::int64_t ticks_per_second = 10'000'000;
    // Ticks of 100 ns since 1970, negative before; a count past the signed range is long past
    // what 64-bit nanoseconds hold anyway. Whole seconds first: such a time stays at the end.
    const std::int64_t since =
        static_cast<std::int64_t>(std::min<std::uint64_t>(ticks, std::numeric_limits<std::int64_t>::max())) -
        ticks_1601_to_1970;
    return saturated_nanoseconds(since / ticks_per_second, since % ticks_per_second * 100);
}

FileIdentity identity_of(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info, bool versioned)
{
    FileIdentity identity;
    FILE_ID_INFO id{};
    if (::GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id)) {
        identity.volume = id.VolumeSerialNumber;
        std::memcpy(&identity.number, id.FileId.Identifier, 8);
        std::memcpy(&identity.number_high, id.FileId.Identifier + 8, 8);
    } else {
        identity.volume = info.dwVolumeSerialNumber;
        identity.number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    if (versioned) {
        identity.version = FileIdentity::Version{
            (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
            unix_nanoseconds(info.ftLastWriteTime)};
    }
    return identity;
}

}  // namespace velmora::platform::windows
