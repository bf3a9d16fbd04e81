#pragma once

// What the tests expect that differs between the systems: the errors the system gives, and
// the setups that only some systems have (symbolic links for a plain user, FIFOs, names
// with control characters, names that differ only in case).

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#endif

#include "platform/os_error.h"

namespace velmora::testing {

#ifdef _WIN32
inline constexpr bool posix_system = false;
#else
inline constexpr bool posix_system = true;
#endif

// Ends the test here, as skipped, on Windows, which lacks what the rest of it needs (`why`).
#define SKIP_ON_WINDOWS(why)                                                           \
    do {                                                                             \
        if (!::velmora::testing::posix_system) GTEST_SKIP() << "not on Windows: " << (why); \
    } while (false)

// Ends the test here, as skipped, on systems other than Windows, where what it shows cannot
// happen (`why`).
#define ONLY_ON_WINDOWS(why)                                                          \
    do {                                                                             \
        if (::velmora::testing::posix_system) GTEST_SKIP() << "Windows only: " << (why); \
    } while (false)

// The text of an error as the platform reports it.
inline std::string error_text(std::errc error) { return platform::os_error_text(std::make_error_code(error)); }

// The text of the error the system gives for one failure: `posix` (an errno value) on POSIX,
// `windows` (a Windows error code) on Windows.
inline std::string system_error_text([[maybe_unused]] int posix, [[maybe_unused]] unsigned long windows)
{
#ifdef _WIN32
    return platform::os_error_text(std::error_code(static_cast<int>(windows), std::system_category()));
#else
    return platform::os_error_text(std::error_code(posix, std::generic_category()));
#endif
}

// A file access the system refused, as its own calls report it.
inline std::error_code access_denied()
{
#ifdef _WIN32
    return {ERROR_ACCESS_DENIED, std::system_category()};
#else
    return {EACCES, std::generic_category()};
#endif
}

// Whether `text` tells of a start that wine failed: on a busy machine it now and then loses a
// new process before the process has begun, and reports "Internal error" (os error 1359),
// which no start of a program gives on Windows. A test meeting it may start the program
// again; nothing it checks is retried.
inline bool wine_lost_the_start([[maybe_unused]] std::string_view text)
{
#ifdef _WIN32
    const std::string lost = platform::os_error_text(std::error_code(ERROR_INTERNAL_ERROR, std::system_category()));
    return text.find(lost) != std::string_view::npos;
#else
    return false;
#endif
}

// Starting a program that is not there (not on PATH, or no such file).
inline std::string program_not_found_text()
{
#ifdef _WIN32
    return platform::os_error_text(std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
#else
    return platform::os_error_text(ENOENT);
#endif
}

// Starting the file `program` that is there but is no program (not executable; on Windows not
// an image, a text that names the file).
inline std::string not_a_program_text([[maybe_unused]] const std::filesystem::path& program)
{
#ifdef _WIN32
    return platform::os_error_text(std::error_code(ERROR_BAD_EXE_FORMAT, std::system_category()),
                                   platform::display_path(program));
#else
    return platform::os_error_text(EACCES);
#endif
}

// A FIFO at `path`; false where the system has none.
inline bool make_fifo(const std::filesystem::path& path)
{
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

// A local socket bound at `path`; false where the system has none or the
// path is too long for one.
inline bool make_socket(const std::filesystem::path& path)
{
#ifdef _WIN32
    (void)path;
    return false;
#else
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path) return false;
    std::copy(path.native().begin(), path.native().end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
#endif
}

// Whether the tests run with the rights of the administrator (root ignores file modes, and
// some programs refuse to run as root without extra flags).
inline bool running_as_root()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

}  // namespace velmora::testing
