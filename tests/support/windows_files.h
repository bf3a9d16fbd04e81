#pragma once

// What other programs and the machine do to files on Windows: a file held open by another
// program, a drive letter that names no drive.

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace velmora::testing {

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

}  // namespace velmora::testing
#endif
