#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/folder_step.h"
#include "platform/windows/wide.h"
#include "platform/write_step.h"

namespace velmora::platform {

using windows::Handle;
using windows::last_error;
using windows::system_path;
using windows::windows_error;

namespace {

bool not_there(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool is_folder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool unusable_character(wchar_t c)
{
    return c < 0x20 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' || c == L'*' ||
           c == L'\\' || c == L'/';
}

// A name that a path can hold as it is.
bool usable_in_a_path(std::wstring_view name)
{
    for (const wchar_t c : name) {
        if (unusable_character(c)) return false;
    }
    return true;
}

// Sets what SetFileAttributesW can set of `attributes`; none of them at all is "normal".
bool set_attributes(const std::wstring& path, DWORD attributes)
{
    constexpr DWORD settable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                               FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_TEMPORARY;
    attributes &= settable;
    return ::SetFileAttributesW(path.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) != 0;
}

// Takes the read-only mark off the plain file at `path`, and that file alone (a link is left
// as it is: the mark would come off what it points to); gives its attributes from before, or
// nothing when it had no mark or kept it.
std::optional<DWORD> take_read_only_mark_off(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return std::nullopt;
    }
    if (!set_attributes(path, attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return std::nullopt;
    return attributes;
}

}  // namespace

bool name_refused(const std::error_code& error)
{
    if (error.category() != std::system_category()) return false;
    switch (error.value()) {
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return true;
    default:
        return false;
    }
}

// Each character no path holds becomes its full-width form (or, for a control character, its
// picture): the name stays readable, and names that differ only there stay apart.
std::string name_for_system(std::string_view name)
{
    std::wstring wide = windows::widen(name);
    for (wchar_t& c : wide) {
        if (c < 0x20) c = static_cast<wchar_t>(0x2400 + c);
        else if (unusable_character(c)) c = static_cast<wchar_t>(c - 0x20 + 0xFF00);
    }
    return windows::narrow(wide);
}

detail::FolderMade detail::make_one_folder(const std::filesystem::path& folder)
{
    const std::wstring name = system_path(folder);
    if (::CreateDirectoryW(name.c_str(), nullptr)) return {FolderStep::made, {}};
    const DWORD error = ::GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) return {FolderStep::parent_missing, windows_error(error)};
    if (is_folder(name)) return {FolderStep::made, {}};
    return {FolderStep::failed, windows_error(error)};
}

FileStatus file_status(const std::filesystem::path& path, bool follow_links)
{
    FileStatus status;
    const std::wstring name = system_path(path);
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD attributes = 0;
    bool by_attributes = !follow_links;
    if (follow_links) {
        // Opened with no access at all: this only asks what the file is, and never waits.
        Handle file(::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!file || !::GetFileInformationByHandle(file.get(), &info)) {
            const DWORD error = ::GetLastError();
            // Held by another program: the entry's own attributes still tell what it is.
            if (!windows::held_by_another_program(error)) {
                if (!not_there(error)) status.error = windows_error(error);
                return status;
            }
            by_attributes = true;
        } else {
            attributes = info.dwFileAttributes;
            if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
                status.kind = FileKind::other;
                return status;
            }
        }
    }
    if (by_attributes) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
            const DWORD error = ::GetLastError();
            if (!not_there(error)) status.error = windows_error(error);
            return status;
        }
        attributes = data.dwFileAttributes;
        info.nFileSizeHigh = data.nFileSizeHigh;
        info.nFileSizeLow = data.nFileSizeLow;
    }
    if (!follow_links && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        status.kind = FileKind::link;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        status.kind = FileKind::folder;
    } else {
        status.kind = FileKind::regular;
        status.size = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    return status;
}

std::optional<FileIdentity> file_identity(const std::filesystem::path& path, std::error_code& error)
{
    error.clear();
    const std::wstring name = system_path(path);
    // Opened with no access at all, as file_status opens it; a holder is waited for as a read waits.
    Handle file;
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD code = windows::retry_while_held([&] {
        file = Handle(::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        return file && ::GetFileInformationByHandle(file.get(), &info) ? DWORD{0} : ::GetLastError();
    });
    if (code != 0) {
        if (!not_there(code)) error = windows_error(code);
        return std::nullopt;
    }
    return windows::identity_of(file.get(), info, true);
}

namespace {

// Removes our own file at `name`: 0, or the system's error (nothing there is fine). Our own
// temporary file marked read-only (a copy from a disc, a restore, a sync tool) refuses its
// removal as "access denied": its mark comes off, as a register's does.
DWORD remove_own_file(const std::wstring& name)
{
    if (::DeleteFileW(name.c_str())) return 0;
    DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && take_read_only_mark_off(name)) {
        error = ::DeleteFileW(name.c_str()) ? DWORD{0} : ::GetLastError();
    }
    return not_there(error) ? DWORD{0} : error;
}

// The content `produce` hands over, written whole to `temporary`, made anew and exclusively (a
// file there before is removed first unless `fresh`), and flushed unless `flush` is `none`.
std::optional<WriteFailure> write_temporary(const std::wstring& temporary_name,
                                            const std::function<std::error_code(const WritePiece& write)>& produce,
                                            WriteFlush flush, bool fresh)
{
    if (!fresh) {
        if (const DWORD error = remove_own_file(temporary_name)) return WriteFailure{WriteStep::create, windows_error(error)};
    }
    // CREATE_NEW fails on anything already there, a link included, so nothing is followed.
    Handle file(::CreateFileW(temporary_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        if (fresh && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
            return WriteFailure{WriteStep::create, std::make_error_code(std::errc::file_exists)};
        }
        return WriteFailure{WriteStep::create, windows_error(error)};
    }

    const WritePiece write = [&file](std::string_view bytes) -> std::error_code {
        std::size_t written = 0;
        while (written < bytes.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, std::size_t{1} << 30));
            DWORD n = 0;
            if (!::WriteFile(file.get(), bytes.data() + written, chunk, &n, nullptr)) return last_error();
            if (n == 0) return windows_error(ERROR_DISK_FULL);
            written += n;
        }
        return {};
    };
    if (const std::error_code error = produce(write)) return WriteFailure{WriteStep::write, error};
    if (flush != WriteFlush::none) {
        if (const std::error_code error = detail::write_step(WriteStep::flush, [&] {
                return ::FlushFileBuffers(file.get()) ? std::error_code() : last_error();
            })) {
            return WriteFailure{WriteStep::flush, error};
        }
    }
    return std::nullopt;
}

// Moves the file open as `file` (with DELETE access) to `to`, which must be free.
DWORD move_by_handle(HANDLE file, const std::wstring& to)
{
    const std::size_t name_bytes = to.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, to.data(), name_bytes);
    return ::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) ? DWORD{0}
                                                                                                        : ::GetLastError();
}

}  // namespace

std::optional<WriteFailure> write_replacing(const std::filesystem::path& target,
                                            const std::filesystem::path& temporary,
                                            const std::function<std::error_code(const WritePiece& write)>& produce,
                                            WriteFlush flush, ReadOnlyTarget read_only)
{
    const std::wstring temporary_name = system_path(temporary);
    const std::wstring target_name = system_path(target);
    if (auto failed = write_temporary(temporary_name, produce, flush, false)) return failed;

    // Another program (an editor, a backup tool, a virus scanner) may hold the target open
    // for a moment, maybe again and again: the replace goes through in one of its gaps.
    // A target marked read-only refuses the replace as "access denied" too, which waiting
    // never cures: when it may be replaced, its mark comes off once and the replace is retried.
    std::optional<DWORD> marked;  // the target's attributes before its read-only mark came off
    bool tried = false;
    if (const std::error_code error = detail::write_step(WriteStep::replace, [&] {
            const DWORD code = windows::retry_while_held(
                [&] {
                    const auto replace = [&] {
                        return windows::move_file(temporary_name, target_name,
                                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
                    };
                    const DWORD result = replace();
                    if (result != ERROR_ACCESS_DENIED || read_only != ReadOnlyTarget::replaced || tried) return result;
                    tried = true;
                    marked = take_read_only_mark_off(target_name);
                    return marked ? replace() : result;
                },
                true);
            // Not replaced after all: the target keeps its mark, as it was.
            if (code != 0 && marked) (void)set_attributes(target_name, *marked);
            return code == 0 ? std::error_code() : windows_error(code);
        })) {
        return WriteFailure{WriteStep::replace, error};
    }
    return std::nullopt;
}

CheckedWrite write_replacing(const std::filesystem::path& target, const std::filesystem::path& temporary,
                             const std::filesystem::path& aside,
                             const std::function<std::error_code(const WritePiece& write)>& produce,
                             const ExpectedTarget& expected, WriteFlush flush)
{
    CheckedWrite result;
    const std::wstring temporary_name = system_path(temporary);
    const std::wstring target_name = system_path(target);
    if (auto failed = write_temporary(temporary_name, produce, flush, true)) {
        if (failed->step != WriteStep::create) (void)remove_own_file(temporary_name);
        result.failure = failed;
        return result;
    }
    const auto fail = [&](std::error_code error) {
        (void)remove_own_file(temporary_name);
        result.failure = WriteFailure{WriteStep::replace, error};
        return result;
    };
    // The new file, held (sharing everything) across its move: its identity is the one it has
    // under its new name, on FAT too, where a rename can give a file a new number.
    const Handle moved(::CreateFileW(temporary_name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
    const auto by_handle = [&]() -> std::optional<FileIdentity> {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!moved || !::GetFileInformationByHandle(moved.get(), &info)) return std::nullopt;
        return windows::identity_of(moved.get(), info, true);
    };
    // Its volume as before the move, which a move within one folder keeps: a handle whose name
    // changed may no longer tell it (wine gives 0).
    const std::optional<FileIdentity> before = by_handle();
    const auto written = [&]() -> std::optional<FileIdentity> {
        std::optional<FileIdentity> identity = by_handle();
        if (!identity || !before) {
            std::error_code ignored;
            return file_identity(target, ignored);
        }
        identity->volume = before->volume;
        return identity;
    };
    const auto move_in = [&] { return windows::move_file(temporary_name, target_name, MOVEFILE_WRITE_THROUGH); };
    const auto taken = [](DWORD code) { return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS; };

    if (expected.nothing) {
        DWORD code = 0;
        const std::error_code error = detail::write_step(WriteStep::replace, [&] {
            code = move_in();
            return code == 0 || taken(code) ? std::error_code() : windows_error(code);
        });
        if (error) return fail(error);
        if (taken(code)) {
            (void)remove_own_file(temporary_name);
            return result;
        }
        result.found_expected = true;
        result.written = written();
        return result;
    }

    // The target held so that no one else moves or replaces it while it is looked at and moved
    // aside (no shared deletion), waited for while another program holds it.
    Handle held;
    DWORD code = 0;
    const std::error_code error = detail::write_step(WriteStep::replace, [&] {
        code = windows::retry_while_held([&] {
            held = Handle(::CreateFileW(target_name.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
            return held ? DWORD{0} : ::GetLastError();
        });
        return code == 0 || not_there(code) ? std::error_code() : windows_error(code);
    });
    if (error) return fail(error);
    if (not_there(code)) {
        (void)remove_own_file(temporary_name);
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(held.get(), &info)) return fail(last_error());
    if (!windows::identity_of(held.get(), info, true).same_version(expected.file)) {
        held.reset();
        (void)remove_own_file(temporary_name);
        return result;
    }
    const std::wstring aside_name = system_path(aside);
    if (const DWORD moved_aside = move_by_handle(held.get(), aside_name)) return fail(windows_error(moved_aside));
    held.reset();
    result.found_expected = true;
    const DWORD moved_in = move_in();
    if (moved_in == 0) {
        result.written = written();
        (void)remove_own_file(aside_name);
        return result;
    }
    // The place was taken in between, or the move failed: the file moved aside goes back where
    // it can; where it cannot, it is handed back.
    if (windows::move_file(aside_name, target_name, MOVEFILE_WRITE_THROUGH) != 0) result.displaced = aside;
    if (taken(moved_in)) {
        (void)remove_own_file(temporary_name);
        return result;
    }
    return fail(windows_error(moved_in));
}

// Moves are written through (MOVEFILE_WRITE_THROUGH where durability matters): no folder flush.
std::error_code flush_folder(const std::filesystem::path&) { return {}; }

std::optional<std::int64_t> modified_nanoseconds(const std::filesystem::path& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return windows::unix_nanoseconds(data.ftLastWriteTime);
}

std::error_code list_folder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries)
{
    const std::wstring pattern = system_path(folder / L"*");
    WIN32_FIND_DATAW data{};
    // With the short names: the only way to reach a name that no path can hold.
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // An empty folder still has "." and ".."; only the root of a drive may have nothing.
        if (error == ERROR_FILE_NOT_FOUND && is_folder(system_path(folder))) return {};
        return windows_error(error);
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry entry{folder / std::wstring(name), windows::narrow(name)};
        entry.usable_name = std::wstring(name);
        if (!usable_in_a_path(name)) {
            entry.usable_name = windows::widen(name_for_system(entry.name));
            const std::wstring_view short_name = data.cAlternateFileName;
            if (!short_name.empty() && usable_in_a_path(short_name)) {
                entry.path = folder / std::wstring(short_name);
            } else {
                entry.reachable = false;
            }
        }
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(find, &data));
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    return error == ERROR_NO_MORE_FILES ? std::error_code() : windows_error(error);
}

namespace {

// Whether `folder` is a folder reached without a reparse point as its last step; the reason
// when it is not.
std::error_code own_folder(const std::filesystem::path& folder)
{
    const DWORD attributes = ::GetFileAttributesW(system_path(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::make_error_code(std::errc::not_a_directory);
    return {};
}

}  // namespace

std::error_code list_own_folder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries)
{
    if (const std::error_code error = own_folder(folder)) return error;
    return list_folder(folder, entries);
}

std::error_code remove_own_files(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names)
{
    if (const std::error_code error = own_folder(folder)) return error;
    std::error_code error;
    const PathsIn in_folder(folder);
    for (const std::filesystem::path& name : names) {
        const std::wstring file = system_path(in_folder(name));
        const DWORD attributes = ::GetFileAttributesW(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            continue;
        }
        if (!::DeleteFileW(file.c_str()) && !not_there(::GetLastError()) && !error) error = last_error();
    }
    return error;
}

std::error_code remove_folder(const std::filesystem::path& folder)
{
    if (::RemoveDirectoryW(system_path(folder).c_str())) return {};
    const DWORD error = ::GetLastError();
    return not_there(error) ? std::error_code() : windows_error(error);
}

std::error_code remove_file(const std::filesystem::path& path)
{
    const std::wstring name = system_path(path);
    if (::DeleteFileW(name.c_str())) return {};
    const DWORD error = ::GetLastError();
    if (not_there(error)) return {};
    // A link to a folder is itself a folder entry: removed as one, never followed.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && ::RemoveDirectoryW(name.c_str())) {
        return {};
    }
    return windows_error(error);
}

OpenFolder::~OpenFolder() = default;

// Only the path is held: the steps go by it, and a reparse point put in the folder's place
// afterwards is not seen.
std::error_code open_own_folder(const std::filesystem::path& folder, OpenFolder& opened)
{
    if (const std::error_code error = own_folder(folder)) return error;
    opened = OpenFolder(folder, -1);
    return {};
}

std::error_code open_own_folder(const OpenFolder& parent, const std::filesystem::path& name, OpenFolder& opened)
{
    return open_own_folder(parent.path() / name, opened);
}

std::error_code list_folder(const OpenFolder& folder, std::vector<FolderEntry>& entries)
{
    return list_folder(folder.path(), entries);
}

FileStatus file_status(const OpenFolder& folder, const std::filesystem::path& name)
{
    return file_status(folder.path() / name, false);
}

std::error_code make_folder(const OpenFolder& folder, const std::filesystem::path& name)
{
    if (::CreateDirectoryW(system_path(folder.path() / name).c_str(), nullptr)) return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return std::make_error_code(std::errc::file_exists);
    return windows_error(error);
}

std::error_code remove_folder(const OpenFolder& folder, const std::filesystem::path& name)
{
    return remove_folder(folder.path() / name);
}

namespace {

// The identity of the entry at `path` itself: a reparse point there is seen as itself.
std::optional<FileIdentity> identify_entry(const std::filesystem::path& path, std::error_code& error)
{
    error.clear();
    Handle handle(::CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) {
        error = windows_error(::GetLastError());
        return std::nullopt;
    }
    return windows::identity_of(handle.get(), info, false);
}

}  // namespace

// The steps go by the path there: the folder is what is at its path now.
std::optional<FileIdentity> identify(const OpenFolder& folder, std::error_code& error)
{
    return identify_entry(folder.path(), error);
}

std::optional<FileIdentity> identify(const OpenFolder& parent, const std::filesystem::path& name, std::error_code& error)
{
    return identify_entry(parent.path() / name, error);
}

std::optional<FileIdentity> identify(const std::filesystem::path& path, std::error_code& error)
{
    return identify_entry(path, error);
}

std::error_code keep_entries_to_their_owners(const OpenFolder&) { return {}; }

std::optional<std::int64_t> modified_nanoseconds(const OpenFolder& folder, const std::filesystem::path& name)
{
    return modified_nanoseconds(folder.path() / name);
}

std::optional<std::int64_t> modified_nanoseconds(const OpenFolder& folder) { return modified_nanoseconds(folder.path()); }

std::optional<WriteFailure> write_replacing(const OpenFolder& folder, const std::filesystem::path& target,
                                            const std::filesystem::path& temporary, std::string_view bytes,
                                            WriteFlush flush)
{
    return write_replacing(folder.path() / target, folder.path() / temporary, bytes, flush);
}

std::error_code remove_own_files(const OpenFolder& folder, const std::vector<std::filesystem::path>& names)
{
    return remove_own_files(folder.path(), names);
}

std::error_code flush_folder(const OpenFolder&) { return {}; }

}  // namespace velmora::platform
