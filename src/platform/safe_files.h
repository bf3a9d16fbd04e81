#pragma once

// File access for files that other programs drop into our folders: such a file may be a
// link, a FIFO, a device or huge, and must never be followed, waited on or loaded whole.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace velmora::platform {

enum class ReadStatus {
    ok,
    not_regular,  // a link, folder, FIFO, device or socket; never opened through a link
    too_large,    // more than the limit; read no further than one byte past it
    failed,       // the system refused; see `error`
};

struct BoundedRead {
    ReadStatus status = ReadStatus::failed;
    std::string bytes;      // the whole content when `ok`
    std::error_code error;  // when `failed`
    // The file's last change as the system keeps it, when `ok`, as of the read: a file that
    // changed a moment ago may still be being written. A writer that still holds the file
    // can change it after the read (on POSIX; see below); a caller that cares looks at the
    // file again.
    std::chrono::system_clock::time_point modified{};
};

// Reads the regular file at `path` whole when it holds at most `max_bytes` bytes. On Windows a
// file that another program has open for writing is not read: `failed`, with an error that
// held_by_another_program tells, until the writer lets go.
BoundedRead read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

// Memory for a whole file's bytes. Large buffers are asked for in large pages: filling
// thousands of fresh small pages costs more than reading the file.
class FileBuffer {
public:
    FileBuffer() = default;
    explicit FileBuffer(std::size_t size);
    ~FileBuffer();
    FileBuffer(FileBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          mapped_(std::exchange(other.mapped_, false)), released_(std::exchange(other.released_, 0))
    {
    }
    FileBuffer& operator=(FileBuffer&& other) noexcept
    {
        if (this != &other) {
            FileBuffer old(std::move(*this));  // freed the system's way, by its destructor
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            mapped_ = std::exchange(other.mapped_, false);
            released_ = std::exchange(other.released_, 0);
        }
        return *this;
    }
    char* data() const { return data_; }
    std::size_t size() const { return size_; }

    // The bytes before `offset` are no longer needed: their memory may go back to the system
    // now (whole large pages only; where the buffer is not the system's own pages, nothing
    // happens). What is read there afterwards is unspecified.
    void release_before(std::size_t offset);

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::size_t released_ = 0;
};

// What tells one file or folder from every other one, and one version of a file from the next.
// The entry: its volume and its number there (POSIX: device and inode; Windows: volume serial
// number and the 128-bit file ID), with what the file system does not give again to a later
// entry of the same number (its birth time, where the system tells it). The version, where it
// was asked for: the size and the last change in nanoseconds since 1970.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t number = 0;
    std::uint64_t number_high = 0;  // the upper half of a 128-bit file ID (Windows); else 0
    std::int64_t born = 0;          // POSIX: nanoseconds since 1970, 0 where the system does not tell
    struct Version {
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        bool operator==(const Version&) const = default;
    };
    std::optional<Version> version;

    // Whether the system numbers its files: some network and cloud drives give every file 0.
    // An unnumbered identity is the same as nothing, itself included.
    bool numbered() const { return number != 0 || number_high != 0; }
    // The same file or folder, whatever its version.
    bool same_entry(const FileIdentity& other) const
    {
        return numbered() && volume == other.volume && number == other.number && number_high == other.number_high &&
               born == other.born;
    }
    // The same file and the same version of it.
    bool same_version(const FileIdentity& other) const { return same_entry(other) && version == other.version; }
};

// Whether `a` and `b` name the same version of the same file, or both none.
inline bool same_version(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b)
{
    return a && b ? a->same_version(*b) : !a && !b;
}

// The whole content of a file of our own, in one buffer sized from the file's size.
struct WholeFile {
    ReadStatus status = ReadStatus::failed;  // never `too_large`
    FileBuffer buffer;
    std::size_t size = 0;
    std::error_code error;  // when `failed`
    FileIdentity identity;  // when `ok`: the file read, as it was looked at before the read
    std::string_view bytes() const { return {buffer.data(), size}; }
};

// Reads the file at `path` (a link is followed) when it is a regular file; anything else
// (folder, FIFO, socket, device) is `not_regular` and is never read or waited on. A file that
// another program holds without sharing it is waited for, about a second at most.
WholeFile read_whole_regular_file(const std::filesystem::path& path);

// Whether a read or move failed because another program has the file open and does not share
// it (Windows: a sharing or lock violation); such a file is whole and readable once it is let
// go. Never on POSIX, where such locks are only advice.
bool held_by_another_program(const std::error_code& error);

// Whether another program has the file at `path` open for writing, so that a read that denies
// writing to others fails with an error that held_by_another_program tells (Windows). Never on
// POSIX, where a file is read as it is.
bool held_for_writing(const std::filesystem::path& path);

// Moves `from` to `to` in one rename unless something already exists at `to`, which is
// then left alone and the result is std::errc::file_exists. Works for folders and links too.
// On Windows the move is written through to the disk before it returns.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// The longest file name, in bytes, that the file system takes in one path component.
inline constexpr std::size_t file_name_max = 255;

// A folder held open while steps are made in it, each naming an entry of it. On POSIX a
// descriptor taken without following a link, whose owner is checked on the descriptor itself: a
// link or another folder put in its place afterwards leads no step anywhere else. On Windows the
// steps go by the path (a reparse point there is refused when the folder is opened). Move-only.
class OpenFolder {
public:
    OpenFolder() = default;
    ~OpenFolder();
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    bool is_open() const { return open_; }
    // Where it was opened: for messages, and for the steps where they go by path.
    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return fd_; }  // POSIX; -1 on Windows

private:
    // Open, at `path`, as `fd` (-1 where the steps go by the path).
    OpenFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd), open_(true) {}
    friend std::error_code open_own_folder(const std::filesystem::path& folder, OpenFolder& opened);
    friend std::error_code open_own_folder(const OpenFolder& parent, const std::filesystem::path& name,
                                           OpenFolder& opened);
    std::filesystem::path path_;
    int fd_ = -1;
    bool open_ = false;
};

// Opens `folder` (or the entry `name` of `parent`) when it is a folder of this user's own,
// reached without a link as its last step. The errors are list_own_folder's:
// std::errc::too_many_symbolic_link_levels for a link, std::errc::not_a_directory for anything
// else that is no folder, std::errc::permission_denied for another user's folder (or one this
// user may not open), the system's own otherwise (nothing there).
std::error_code open_own_folder(const std::filesystem::path& folder, OpenFolder& opened);
std::error_code open_own_folder(const OpenFolder& parent, const std::filesystem::path& name, OpenFolder& opened);

// read_regular_file, held_for_writing and rename_no_replace for entries of open folders.
BoundedRead read_regular_file(const OpenFolder& folder, const std::filesystem::path& name, std::uintmax_t max_bytes);
bool held_for_writing(const OpenFolder& folder, const std::filesystem::path& name);
std::error_code rename_no_replace(const OpenFolder& from_folder, const std::filesystem::path& from,
                                  const OpenFolder& to_folder, const std::filesystem::path& to);

// The file operations of the inbox behind one seam, so a test can play another program's
// moves between them (a file deleted after it was read, before it is moved), or count them.
// Each names an entry of a folder the poll holds open.
class FileOperations {
public:
    virtual ~FileOperations() = default;
    virtual BoundedRead read_regular_file(const OpenFolder& folder, const std::filesystem::path& name,
                                          std::uintmax_t max_bytes) const;
    virtual std::error_code rename_no_replace(const OpenFolder& from_folder, const std::filesystem::path& from,
                                              const OpenFolder& to_folder, const std::filesystem::path& to) const;
    virtual bool held_for_writing(const OpenFolder& folder, const std::filesystem::path& name) const;
    // flush_folder and identify of files.h.
    virtual std::error_code flush_folder(const OpenFolder& folder) const;
    virtual std::optional<FileIdentity> identify(const OpenFolder& parent, const std::filesystem::path& name,
                                                 std::error_code& error) const;
    virtual std::optional<FileIdentity> identify(const std::filesystem::path& path, std::error_code& error) const;
};

// The operations above as the system does them.
const FileOperations& system_files();

}  // namespace velmora::platform
