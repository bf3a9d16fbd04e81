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
#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>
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

// The user this process runs as, in the text form of access lists ("S-1-5-21-...").
inline std::string user_sid_text()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::string text;
    wchar_t* sid = nullptr;
    if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        for (const wchar_t* c = sid; *c != 0; ++c) text += static_cast<char>(*c);  // ASCII only
        ::LocalFree(sid);
    }
    ::CloseHandle(token);
    return text;
}

// The owner and access list of the file or folder at `path`, as text ("O:...D:..."); empty
// when they cannot be read.
inline std::string security_text(const std::filesystem::path& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t* text = nullptr;
    std::string result;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        for (const wchar_t* c = text; *c != 0; ++c) result += static_cast<char>(*c);  // ASCII only
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return result;
}

// Makes the folder `folder` with the owner and access list of `descriptor` (text such as
// "O:BAD:P(A;OICI;FA;;;SY)"); false when it cannot be made, or when what the system keeps of it
// (security_text) lacks `shows`: an owner this user may not give, or an access list that
// wine, which keeps only the file's mode, cannot hold.
inline bool make_folder_with(const std::filesystem::path& folder, const std::string& descriptor,
                             const std::string& shows)
{
    PSECURITY_DESCRIPTOR wanted = nullptr;
    const std::wstring text(descriptor.begin(), descriptor.end());
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &wanted, nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, wanted, FALSE};
    const bool made = ::CreateDirectoryW(folder.c_str(), &attributes) != 0;
    ::LocalFree(wanted);
    return made && security_text(folder).find(shows) != std::string::npos;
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
