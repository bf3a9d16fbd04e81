#pragma once

// What the Windows side shares: UTF-8 <-> UTF-16, paths as the wide calls take them, the
// last error as an error code. Windows only.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/safe_files.h"

namespace velmora::platform::windows {

// UTF-16 from UTF-8; an invalid sequence becomes U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-8 from UTF-16; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// The path as the wide file calls take it. A path too long for the classic limit, or with a
// name that the system's clean-up would change (a device name such as "AUX.json", a name
// ending with a dot or a space), is made absolute and given the "\\?\" prefix, which lifts
// the limit and the clean-up: "." and ".." are resolved here, every name is kept as it is.
std::wstring system_path(const std::filesystem::path& path);

// An environment variable in UTF-16, as the system keeps it (no ANSI code page on the way);
// none when it is not set.
std::optional<std::wstring> environment_variable(const char* name);

// GetLastError() (or the given code) as an error code of the system category.
std::error_code windows_error(DWORD code);
std::error_code last_error();

// A file time (100 ns steps since 1601-01-01) in nanoseconds since 1970-01-01.
std::int64_t unix_nanoseconds(const FILETIME& time);

// The identity of the file or folder open as `file`, whose GetFileInformationByHandle is `info`:
// the 128-bit file ID where the system gives one (ReFS numbers its files beyond the 64 bits of
// `info`), else `info`'s index; with its version when `versioned`. No birth time: NTFS counts the
// reuses of a number in its file IDs, and a creation time is not the file's own for good (it
// can be set, and a name made again within seconds of its removal gets the old one back).
FileIdentity identity_of(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info, bool versioned);

// Whether a failure with `code` means that another program (an editor, a backup tool, a virus
// scanner) has the file open and shares it not as asked, or has locked a part of it.
bool held_by_another_program(DWORD code);

// Runs `attempt` (0 on success, else the Windows error) again while it fails because another
// program holds the file, for at most about a second; gives the last result. A program that
// opens the file again and again leaves it free for a few milliseconds at a time, less than
// the system's ordinary sleep: the attempts follow each other a millisecond or less apart.
// With `access_denied_too`, "access denied" counts as held as well: what a rename over a file
// open without shared deletion gives.
DWORD retry_while_held(const std::function<DWORD()>& attempt, bool access_denied_too = false);

// Moves `from` to `to` with MoveFileExW and `flags`: 0 on success, else the Windows error.
DWORD move_file(const std::wstring& from, const std::wstring& to, DWORD flags);

// For tests: made in place of each move of move_file, with the same arguments, so that a test
// sees the flags every move passes. Empty (the default) in the application.
using MoveProbe = std::function<DWORD(const std::wstring& from, const std::wstring& to, DWORD flags)>;
void set_move_probe(MoveProbe probe);

// A handle closed at the end of its scope.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : handle_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = other.release();
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release()
    {
        HANDLE h = handle_;
        handle_ = nullptr;
        return h;
    }
    void reset()
    {
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace velmora::platform::windows
