#pragma once

// Temporary folders, environment changes undone at the end of a test, and whole-file reads
// and writes, on every system the core is built for.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#endif

namespace velmora::testing {

// A path from UTF-8 text, whatever the system's own code page.
inline std::filesystem::path u8path(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A path as UTF-8 text, whatever the system's own code page (for the environment, for steps
// files and for the texts the application shows).
inline std::string utf8_text(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The names in `folder`, as UTF-8, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(utf8_text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef _WIN32
// Removes `folder` (a path with the long-path prefix) and everything in it through the system's
// own calls, trying each entry once and following no link. The C runtime's folder listing,
// which std::filesystem's removal walks with, takes paths only up to the classic limit: past
// it, it lists whatever path its buffer last held, and the removal can then try an entry that
// is not there for ever.
inline void remove_folder_tree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                remove_folder_tree(path);
                continue;
            }
            // A read-only mark keeps a file from deletion on Windows.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
                ::SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
            }
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                ::RemoveDirectoryW(path.c_str());
            } else {
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}
#endif

class TempDir {
public:
    TempDir()
    {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate = base / ("velmora-test-" + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = candidate;
                return;
            }
        }
        throw std::runtime_error("no temporary folder could be made");
    }
    ~TempDir()
    {
#ifdef _WIN32
        // The long-path prefix takes the path as it is: back slashes only.
        std::wstring native = path_.native();
        std::replace(native.begin(), native.end(), L'/', L'\\');
        remove_folder_tree(native.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + native.substr(2) : L"\\\\?\\" + native);
#else
        std::error_code ignored;
        // Give back write rights taken away by a test, so everything can be removed. An
        // iterator that fails to step stays where it is: the walk stops there instead of
        // trying the same step for ever.
        std::error_code step;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, step);
             !step && it != std::filesystem::recursive_directory_iterator(); it.increment(step)) {
            if (it->is_directory(ignored)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(path_, ignored);
#endif
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / u8path(name); }

private:
    std::filesystem::path path_;
};

// Sets or unsets environment variables (names and values in UTF-8); the old values come back
// at the end of the scope.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (const auto& [name, old] : saved_) put(name, old);
    }

    ScopedEnv& set(const std::string& name, const std::string& value)
    {
        remember(name);
        put(name, value);
        return *this;
    }
    ScopedEnv& unset(const std::string& name)
    {
        remember(name);
        put(name, std::nullopt);
        return *this;
    }

private:
#ifdef _WIN32
    static std::wstring wide(const std::string& text) { return u8path(text).native(); }
    static void put(const std::string& name, const std::optional<std::string>& value)
    {
        ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
    }
    static std::optional<std::string> get(const std::string& name)
    {
        const std::wstring wide_name = wide(name);
        ::SetLastError(ERROR_SUCCESS);
        const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (size == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        std::wstring value(size, L'\0');
        const DWORD n = size == 0 ? 0 : ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
        value.resize(n);
        const auto text = std::filesystem::path(value).u8string();
        return std::string(text.begin(), text.end());
    }
#else
    static void put(const std::string& name, const std::optional<std::string>& value)
    {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    static std::optional<std::string> get(const std::string& name)
    {
        const char* old = std::getenv(name.c_str());
        return old ? std::optional<std::string>(old) : std::nullopt;
    }
#endif
    void remember(const std::string& name)
    {
        if (saved_.count(name)) return;
        saved_[name] = get(name);
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// Dates the file at `path` at `seconds` since 1970, also past the range of the standard
// library's file clock (2262). False when the system refuses.
inline bool set_modified_seconds(const std::filesystem::path& path, std::int64_t seconds)
{
#ifdef _WIN32
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + 11'644'473'600LL) * 10'000'000;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool set = ::SetFileTime(file, nullptr, nullptr, &time) != 0;
    ::CloseHandle(file);
    return set;
#else
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
#endif
}

// Dates the file at `path` a minute back: long done by its writer, to a poll.
inline void date_a_minute_ago(const std::filesystem::path& path)
{
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
}

// Renames the folder `folder` to `aside` and puts a copy of it back in its place, as a backup
// restored or a sync tool does; the rename's error, with nothing copied, when the system refuses.
inline std::error_code set_aside_and_copy_back(const std::filesystem::path& folder, const std::filesystem::path& aside)
{
    std::error_code renamed;
    std::filesystem::rename(folder, aside, renamed);
    if (!renamed) std::filesystem::copy(aside, folder, std::filesystem::copy_options::recursive);
    return renamed;
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace velmora::testing
