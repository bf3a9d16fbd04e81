#include "platform/instance_lock.h"

#include <cstdio>

#include "platform/os_error.h"
#include "platform/windows/wide.h"

// The lock is a named kernel object whose name is the folder's identity: the serial number of
// its volume and its file index, the same however the folder is reached (another letter, a
// share, a short name, other case). Nothing is made inside the folder, so no file or folder
// placed there, held by a backup tool or not, can keep the lock from being taken, and a data
// folder that cannot be made needs none. The system frees the name with the last handle, when
// the process ends however it ends. The object lives in the session's own namespace, where
// other users cannot take the name first.

namespace velmora::platform {

namespace {

// The folder's identity as a name, or none when the folder cannot be opened.
std::optional<std::wstring> identity_name(const std::filesystem::path& folder)
{
    windows::Handle handle(::CreateFileW(windows::system_path(folder).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::nullopt;
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\velmora-eu-%08lx-%08lx%08lx", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                  static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
    return std::wstring(name);
}

// For a folder that is not there (start-up goes on without it when it cannot be made): its
// full path, cleaned and in upper case, as the name. FNV-1a in two halves keeps it short.
std::wstring path_name(const std::filesystem::path& folder)
{
    std::wstring full = windows::system_path(folder);
    if (!full.starts_with(L"\\\\?\\")) {
        const DWORD needed = ::GetFullPathNameW(full.c_str(), 0, nullptr, nullptr);
        std::wstring buffer(needed, L'\0');
        const DWORD written = needed == 0 ? 0 : ::GetFullPathNameW(full.c_str(), needed, buffer.data(), nullptr);
        if (written > 0 && written < needed) full.assign(buffer.data(), written);
    }
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    unsigned long long first = 0xcbf29ce484222325ull;
    unsigned long long second = 0x84222325cbf29ce4ull;
    for (const wchar_t c : full) {
        for (const unsigned char byte : {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)}) {
            first = (first ^ byte) * 0x100000001b3ull;
            second = (second ^ byte) * 0x100000001b3ull;
        }
    }
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\velmora-eu-path-%016llx%016llx", first, second);
    return name;
}

}  // namespace

InstanceLock InstanceLock::acquire(const std::filesystem::path& folder)
{
    InstanceLock lock;
    const std::wstring name = identity_name(folder).value_or(path_name(folder));
    // Not inheritable: a browser or file explorer started later must not keep the folder locked.
    HANDLE object = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (object == nullptr) {
        // A name taken by an object of another kind is no lock of ours, but it is taken.
        const DWORD error = ::GetLastError();
        if (error == ERROR_INVALID_HANDLE || error == ERROR_ACCESS_DENIED) {
            lock.state_ = State::busy;
        } else {
            lock.error_ = os_error_text(windows::windows_error(error));
        }
        return lock;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(object);
        lock.state_ = State::busy;
        return lock;
    }
    lock.handle_ = object;
    lock.state_ = State::held;
    return lock;
}

InstanceLock::~InstanceLock()
{
    if (handle_ != nullptr) ::CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace velmora::platform
