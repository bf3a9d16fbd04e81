#include "platform/instance_lock.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "platform/instance_lock_follow.h"
#include "platform/name_hash.h"
#include "platform/os_error.h"
#include "platform/windows/instance_lock_probe.h"
#include "platform/windows/wide.h"

// On one machine the lock is a pair of named kernel objects, one named after the folder's path
// and one after its identity: the serial number of its volume and its file index, the same
// however the folder is reached (another letter, a share, a short name, other case). The
// system frees the names with the last handle, when the process ends however it ends. They
// live in the session's own namespace, where other users cannot take a name first; that
// namespace is one machine's and one logon session's, so the lock file inside the folder,
// locked through the file server, is what another machine or session meets.

namespace velmora::platform {

namespace windows {

namespace {

LockFileProbe& lock_file_probe()
{
    static LockFileProbe probe;
    return probe;
}

}  // namespace

void set_lock_file_probe(LockFileProbe probe) { lock_file_probe() = std::move(probe); }

}  // namespace windows

namespace {

using State = InstanceLock::State;
using LockFile = InstanceLock::LockFile;

// Whether the last call was refused because its file is to be deleted once its last handle
// closes: the system says only "access denied", its own status says which.
bool refused_for_a_pending_deletion()
{
    using LastStatus = LONG(WINAPI*)();
    static const auto last_status = reinterpret_cast<LastStatus>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    constexpr LONG delete_pending = static_cast<LONG>(0xC0000056);  // STATUS_DELETE_PENDING
    return last_status != nullptr && last_status() == delete_pending;
}

// CreateFileW on the lock file's name, through the tests' probe. ERROR_DELETE_PENDING where
// the name is refused for a deletion pending.
windows::Handle open_lock_name(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags)
{
    if (const auto& probe = windows::lock_file_probe().open) {
        if (const DWORD code = probe(path, access); code != 0) {
            ::SetLastError(code);
            return {};
        }
    }
    windows::Handle opened(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, disposition, flags, nullptr));
    if (!opened && ::GetLastError() == ERROR_ACCESS_DENIED && refused_for_a_pending_deletion()) {
        ::SetLastError(ERROR_DELETE_PENDING);
    }
    return opened;
}

// Whether the file open as `file` is to be deleted once its last handle closes: its name then
// stays, and on most file systems cannot be opened again, until then.
bool deletion_pending(HANDLE file)
{
    if (const auto& probe = windows::lock_file_probe().deletion_pending) return probe();
    FILE_STANDARD_INFO info{};
    return ::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

// The folder's identity as a name, or none when the folder cannot be opened.
std::optional<std::wstring> folder_identity(const std::filesystem::path& folder)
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
// full path, cleaned and in upper case, as the name. A hash keeps it short.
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
    NameHash hash;
    for (const wchar_t c : full) {
        hash.add(static_cast<unsigned char>(c & 0xFF));
        hash.add(static_cast<unsigned char>(c >> 8));
    }
    const std::string digits = hash.digits();
    return L"Local\\velmora-eu-path-" + std::wstring(digits.begin(), digits.end());
}

// A named object of the session, made or found: held, or busy when it is there already.
State take_object(const std::wstring& name, windows::Handle& object, std::string& error)
{
    // Not inheritable: a browser or file explorer started later must not keep the folder locked.
    windows::Handle made(::CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!made) {
        // A name taken by an object of another kind is no lock of ours, but it is taken.
        const DWORD code = ::GetLastError();
        if (code == ERROR_INVALID_HANDLE || code == ERROR_ACCESS_DENIED) return State::busy;
        error = os_error_text(windows::windows_error(code));
        return State::unavailable;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return State::busy;
    object = std::move(made);
    return State::held;
}

bool same_file(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

std::wstring lock_file_path(const std::filesystem::path& folder)
{
    return windows::system_path(folder / InstanceLock::file_name);
}

// The lock file inside the folder with its first byte locked: a byte-range lock is kept by the
// file server for every client of a share, where the named objects reach one machine's session
// only. Opened with full sharing, so that a backup tool can still read it and the lock alone
// decides. A program that reads it sharing reading only (a backup, sync or virus scanner) keeps
// it from being opened for writing, and a read-only file refuses writing too: LockFileEx needs
// reading only, so it is opened for reading then. One that holds it without sharing is waited
// out as a held register file is. Where it cannot be held at all (held past the wait, a link
// or a folder at its name) the lock is unavailable, with `error` saying why: a copy that ran
// without it would not meet a copy on another machine. Where none is there and none can be
// made (a folder the user cannot write), it is held with `file` left empty: nothing in such a
// folder can be overwritten either, and each save says why it fails. Hidden, and never written.
LockFile take_lock_file(const std::filesystem::path& folder, windows::Handle& file, std::string& error)
{
    const std::wstring path = lock_file_path(folder);
    const DWORD flags = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT;
    windows::Handle opened;
    bool missing = false;
    const DWORD code = windows::retry_while_held([&]() -> DWORD {
        DWORD refused = 0;
        for (int attempt = 0; attempt < 16; ++attempt) {
            opened = open_lock_name(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, flags);
            if (opened) return 0;
            refused = ::GetLastError();
            if (refused != ERROR_ACCESS_DENIED && refused != ERROR_SHARING_VIOLATION && refused != ERROR_DELETE_PENDING) {
                return refused;
            }
            opened = open_lock_name(path, GENERIC_READ, OPEN_EXISTING, flags);
            if (opened) return 0;
            const DWORD reading = ::GetLastError();
            // Not there to read: writing was what was refused, unless a file whose deletion was
            // pending went in between, and the name is free to make it now.
            missing = reading == ERROR_FILE_NOT_FOUND;
            if (!missing) return reading;
            if (refused != ERROR_DELETE_PENDING) return refused;
        }
        return refused;
    });
    const std::string shown = display_path(folder / InstanceLock::file_name);
    if (!opened) {
        if (code == ERROR_ACCESS_DENIED) {
            const DWORD attributes = ::GetFileAttributesW(path.c_str());
            if (missing && attributes == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
                return LockFile::cannot_be_made;
            }
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                error = "il file di blocco " + shown + " non è un file";
                return LockFile::refused;
            }
        }
        error = code == ERROR_SHARING_VIOLATION
                    ? "il file di blocco " + shown + " è aperto da un altro programma che non lo condivide: " +
                          os_error_text(windows::windows_error(code))
                : code == ERROR_DELETE_PENDING
                    ? "il file di blocco " + shown + " è stato eliminato ma è ancora aperto da un altro programma, " +
                          "forse un'altra copia di Velmora EU: sparisce quando quel programma lo chiude, poi riprova"
                    : "impossibile aprire il file di blocco " + shown + ": " + os_error_text(windows::windows_error(code));
        return LockFile::refused;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(opened.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(opened.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        error = "il file di blocco " + shown + " non è un file";
        return LockFile::refused;
    }
    OVERLAPPED at{};
    if (!::LockFileEx(opened.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD refused = ::GetLastError();
        if (refused == ERROR_LOCK_VIOLATION || refused == ERROR_SHARING_VIOLATION) return LockFile::busy;
        error = "impossibile bloccare il file di blocco " + shown + ": " + os_error_text(windows::windows_error(refused));
        return LockFile::refused;
    }
    file = std::move(opened);
    return LockFile::held;
}

}  // namespace

struct InstanceLock::Held {
    windows::Handle name;      // the folder's path
    windows::Handle identity;  // the folder's identity, while it is there
    std::wstring identity_name;
    windows::Handle file;      // the lock file inside the folder, when it could be taken

    // The steps of follow_folder.
    using File = windows::Handle;
    struct Now {
        std::wstring identity_name;
        windows::Handle identity;
    };

    static std::optional<Now> now_at(const std::filesystem::path& folder)
    {
        std::optional<std::wstring> identity = folder_identity(folder);
        if (!identity) return std::nullopt;
        return Now{std::move(*identity), {}};
    }

    bool holds(const Now& now) const { return now.identity_name == identity_name; }

    bool holds_file(const Now&, const std::filesystem::path& folder) const
    {
        if (!file) return false;
        const windows::Handle there =
            open_lock_name(lock_file_path(folder), FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        if (there) return same_file(there.get(), file.get());
        // The file held was deleted: its name stays, refusing every opening (SMB shares, FAT),
        // until this copy lets go; no other file can take it meanwhile.
        const DWORD refused = ::GetLastError();
        return (refused == ERROR_ACCESS_DENIED || refused == ERROR_DELETE_PENDING) && deletion_pending(file.get());
    }

    static LockFile take_file(const Now&, const std::filesystem::path& folder, File& taken, std::string& error)
    {
        return take_lock_file(folder, taken, error);
    }

    static State take_folder(Now& now, std::string& error) { return take_object(now.identity_name, now.identity, error); }

    void keep(Now&& now, File&& taken)
    {
        identity = std::move(now.identity);
        identity_name = std::move(now.identity_name);
        file = std::move(taken);
    }
};

InstanceLock::InstanceLock() = default;
InstanceLock::InstanceLock(InstanceLock&& other) noexcept = default;
InstanceLock::~InstanceLock() = default;

InstanceLock InstanceLock::acquire(const std::filesystem::path& folder)
{
    InstanceLock lock;
    lock.folder_ = folder;
    auto held = std::make_unique<Held>();
    // Every copy takes the path's name, and the folder's identity when it is there: a copy that
    // started while the folder could not be reached (its drive missing) holds the path, and one
    // that reaches the folder by another way meets the identity or the file.
    const std::optional<std::wstring> identity = folder_identity(folder);
    State taken = take_object(path_name(folder), held->name, lock.error_);
    if (taken == State::held && identity) taken = take_object(*identity, held->identity, lock.error_);
    if (taken == State::held && identity) {
        lock.lock_file_ = take_lock_file(folder, held->file, lock.error_);
        taken = state_of(lock.lock_file_);
    }
    if (taken == State::held) {
        held->identity_name = identity.value_or(std::wstring());
        lock.held_ = std::move(held);
    }
    lock.state_ = taken;
    return lock;
}

InstanceLock InstanceLock::acquire_file_only(const std::filesystem::path& folder)
{
    InstanceLock lock;
    lock.folder_ = folder;
    auto held = std::make_unique<Held>();
    lock.lock_file_ = take_lock_file(folder, held->file, lock.error_);
    lock.state_ = state_of(lock.lock_file_);
    if (lock.state_ == State::held) lock.held_ = std::move(held);
    return lock;
}

InstanceLock::State InstanceLock::follow()
{
    if (state_ != State::held || !held_) return state_;
    error_.clear();
    return instance_lock_detail::follow_folder(*held_, folder_, error_, lock_file_);
}

}  // namespace velmora::platform
