#pragma once

// What other programs and the machine do to files on Windows: a file held open by another
// program, a file its writer writes through one open handle (on every system), a drive letter
// that names no drive.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <thread>
#endif

namespace velmora::testing {

// A file written through one handle, piece by piece. On Windows it is shared as `share` says;
// by default as the standard file calls of Rust, Node.js and Java share theirs (reading,
// writing and deletion), so that a poll can claim it while it is being written.
class OneHandleWriter {
public:
#ifdef _WIN32
    explicit OneHandleWriter(const std::filesystem::path& file,
                             DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
        : handle_(::CreateFileW(file.c_str(), GENERIC_WRITE, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr))
#else
    explicit OneHandleWriter(const std::filesystem::path& file) : out_(std::fopen(file.c_str(), "wb"))
#endif
    {
    }
    ~OneHandleWriter() { close(); }
    OneHandleWriter(const OneHandleWriter&) = delete;
    OneHandleWriter& operator=(const OneHandleWriter&) = delete;

#ifdef _WIN32
    bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
    void write(std::string_view bytes)
    {
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_EQ(written, bytes.size());
    }
    // As if the writer had paused for a minute after its last piece.
    void pause_a_minute()
    {
        FILETIME time{};
        ::GetSystemTimeAsFileTime(&time);
        ULARGE_INTEGER ticks{{time.dwLowDateTime, time.dwHighDateTime}};
        ticks.QuadPart -= 60ull * 10'000'000ull;
        time = {ticks.LowPart, ticks.HighPart};
        ASSERT_TRUE(::SetFileTime(handle_, nullptr, nullptr, &time));
    }
    void close()
    {
        if (is_open()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
#else
    bool is_open() const { return out_ != nullptr; }
    void write(std::string_view bytes)
    {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out_), bytes.size());
        ASSERT_EQ(std::fflush(out_), 0);
    }
    void close()
    {
        if (is_open()) std::fclose(out_);
        out_ = nullptr;
    }

private:
    std::FILE* out_;
#endif
};

#ifdef _WIN32

// Another program (an editor, a backup tool, a virus scanner) holding `file` open for reading
// and sharing it as `share` says (with nobody by default), until it lets go.
class HeldOpen {
public:
    explicit HeldOpen(const std::filesystem::path& file, DWORD share = 0)
        : handle_(::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldOpen() { let_go(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void let_go()
    {
        if (held()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// Lets go of `holder` once `wait` has passed, from a thread of its own (to be joined).
inline std::thread let_go_after(HeldOpen& holder, std::chrono::milliseconds wait)
{
    return std::thread([&holder, wait] {
        std::this_thread::sleep_for(wait);
        holder.let_go();
    });
}

// A drive letter from Q to Y that names no drive on this machine; 0 when every one is there.
inline wchar_t missing_drive_letter()
{
    const DWORD drives = ::GetLogicalDrives();
    for (wchar_t c = L'Q'; c <= L'Y'; ++c) {
        if ((drives & (1u << (c - L'A'))) == 0) return c;
    }
    return 0;
}

#endif

}  // namespace velmora::testing
