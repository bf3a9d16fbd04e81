#include "platform/safe_files.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/read_to_end.h"
#include "platform/windows/wide.h"

namespace velmora::platform {

using windows::Handle;
using windows::last_error;

namespace {

bool not_a_plain_file(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

std::uintmax_t file_size(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// The system's read for detail::read_to_end, a gigabyte at most at a time (a count is 32 bits).
auto reader(HANDLE file)
{
    return [file](char* into, std::size_t room, std::size_t& got) -> std::error_code {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(room, std::size_t{1} << 30));
        DWORD n = 0;
        if (!::ReadFile(file, into, want, &n, nullptr)) return last_error();
        got = n;
        return {};
    };
}

}  // namespace

// No large pages here: they need a privilege that ordinary users lack.
FileBuffer::FileBuffer(std::size_t size) : data_(new char[size]), size_(size) {}

FileBuffer::~FileBuffer() { delete[] data_; }

void FileBuffer::release_before(std::size_t) {}

BoundedRead read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes)
{
    BoundedRead result;
    const std::wstring name = windows::system_path(path);
    // The entry itself first: a folder or a link (reparse point) is never opened.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        result.error = last_error();
        return result;
    }
    if (not_a_plain_file(attributes)) {
        result.status = ReadStatus::not_regular;
        return result;
    }
    // The entry may be swapped in between: open the link itself if it is one now, and look again.
    // Writing is not shared: a writer that still has the file open (many share even its
    // deletion, so their file can be claimed) makes this a sharing violation, and a file
    // half-written is never taken for whole. Deletion is shared: the writer may take it back.
    Handle file(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        result.error = last_error();
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // A device name ("nul.json" names the null device) or a pipe is no disk file.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        result.status = ReadStatus::not_regular;
        return result;
    }
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        result.error = last_error();
        return result;
    }
    if (not_a_plain_file(info.dwFileAttributes)) {
        result.status = ReadStatus::not_regular;
        return result;
    }
    (void)detail::read_bounded(result, file_size(info), max_bytes, reader(file.get()));
    if (result.status != ReadStatus::ok) return result;
    // Looked at again after the read: a writer may have added to it meanwhile.
    FILETIME written{};
    if (::GetFileTime(file.get(), nullptr, nullptr, &written)) {
        result.modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(windows::unix_nanoseconds(written))));
    }
    return result;
}

WholeFile read_whole_regular_file(const std::filesystem::path& path)
{
    WholeFile result;
    const std::wstring name = windows::system_path(path);
    // A folder cannot be opened as a file at all; it is told as what it is.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.status = ReadStatus::not_regular;
        return result;
    }
    // Links are followed; other programs may keep reading, writing or even renaming meanwhile.
    // One that holds the file without sharing it (a virus scanner, a backup tool) is waited
    // for as a replace waits for it.
    Handle file;
    const DWORD opened = windows::retry_while_held([&] {
        file = Handle(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        return file ? DWORD{0} : ::GetLastError();
    });
    if (opened != 0) {
        result.error = windows::windows_error(opened);
        return result;
    }
    // A device ("nul", "con") or a pipe is never read: it could make the reader wait for good.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        result.status = ReadStatus::not_regular;
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        result.error = last_error();
        return result;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.status = ReadStatus::not_regular;
        return result;
    }
    FileBuffer data(static_cast<std::size_t>(file_size(info)) + 1);
    std::size_t used = 0;
    constexpr std::uintmax_t no_cap = std::numeric_limits<std::uintmax_t>::max();
    if ((result.error = detail::read_to_end(data, no_cap, used, reader(file.get())))) return result;
    result.status = ReadStatus::ok;
    result.buffer = std::move(data);
    result.size = used;
    result.identity = windows::identity_of(file.get(), info, true);
    return result;
}

bool held_by_another_program(const std::error_code& error)
{
    return error.category() == std::system_category() &&
           windows::held_by_another_program(static_cast<DWORD>(error.value()));
}

bool held_for_writing(const std::filesystem::path& path)
{
    // Opened as the read opens it, writing not shared, and closed at once; a link is not
    // followed. No read or write access is asked beyond reading: the open tells no more.
    const std::wstring name = windows::system_path(path);
    Handle file(::CreateFileW(name.c_str(), FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !file && windows::held_by_another_program(::GetLastError());
}

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::wstring from_name = windows::system_path(from);
    const std::wstring to_name = windows::system_path(to);
    // Written through: flushing a folder does nothing here, and a claim must reach the disk
    // before the records that it was taken.
    const DWORD error = windows::move_file(from_name, to_name, MOVEFILE_WRITE_THROUGH);
    if (error == 0) return {};
    // A name clash, also with a name that differs only in case, is told as such, so that
    // the caller goes on to its next name.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::make_error_code(std::errc::file_exists);
    return windows::windows_error(error);
}

// Steps in an open folder go by its path here (see OpenFolder).
BoundedRead read_regular_file(const OpenFolder& folder, const std::filesystem::path& name, std::uintmax_t max_bytes)
{
    return read_regular_file(folder.path() / name, max_bytes);
}

bool held_for_writing(const OpenFolder& folder, const std::filesystem::path& name)
{
    return held_for_writing(folder.path() / name);
}

std::error_code rename_no_replace(const OpenFolder& from_folder, const std::filesystem::path& from,
                                  const OpenFolder& to_folder, const std::filesystem::path& to)
{
    return rename_no_replace(from_folder.path() / from, to_folder.path() / to);
}

}  // namespace velmora::platform
