/*
 * Holds the system-independent part of the file layer: the one-piece write passes its bytes as a
 * single piece to the piece-by-piece write_replacing, PathsIn joins names under a folder prefix
 * built once, make_folders climbs to a folder it can make and then comes back down, and keep_aside
 * tries names until one is free. FileOperations is the seam whose every method forwards to the
 * free function of the same name, and system_files hands out one shared instance. A process-wide
 * probe lets tests fail the steps that follow a write's content.
 */
#include "platform/files.h"

#include <utility>
#include <vector>

#include "platform/folder_step.h"
#include "platform/write_step.h"

namespace velmora::platform {

std::optional<WriteFailure> write_replacing(const std::filesystem::path& target,
                                            const std::filesystem::path& temporary, std::string_view bytes,
                                            WriteFlush flush)
{
    return write_replacing(
        target, temporary, [bytes](const WritePiece& write) { return write(bytes); }, flush);
}

PathsIn::PathsIn(const std::filesystem::path& folder) : folder_(folder), prefix_(folder)
{
    // Where `/` puts a separator between the folder and a name.
    if (folder.has_filename() || (!folder.has_root_directory() && folder.is_absolute())) {
        // A folder with a last name gets a separator, so "/data" becomes "/data/"; "/data/" and an
        // empty folder stay as they are, and an empty folder then yields the bare name.
        prefix_ += std::filesystem::path::preferred_separator;
    }
}

std::filesystem::path PathsIn::operator()(const std::filesystem::path& name) const
{
    // A name with a root of its own is joined the way `/` does it.
    if (name.has_root_path()) return folder_ / name;
    std::filesystem::path path = prefix_;
    // Plain appending with no separator logic: with the prefix "/data/", the name "a.json" gives
    // "/data/a.json".
    path += name.native();
    return path;
}

namespace {

WriteStepProbe& write_step_probe()
{
    static WriteStepProbe probe;
    return probe;
}

}  // namespace

void set_write_step_probe(WriteStepProbe probe) { write_step_probe() = std::move(probe); }

std::error_code detail::probe_write_step(WriteStep step)
{
    const WriteStepProbe& probe = write_step_probe();
    // With no probe set, the empty error code lets the step go on to the system's call.
    return probe ? probe(step) : std::error_code();
}

std::error_code make_folders(const std::filesystem::path& folder)
{
    using detail::FolderStep;
    if (folder.empty()) return {};
    // Up to the first folder that exists, then down again making the missing ones.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path current = folder;
    for (;;) {
        const detail::FolderMade made = detail::make_one_folder(current);
        // The climb ends at the first step that reports made; failed ends the whole call with its
        // error, and any other step marks this folder missing and goes up one level.
        if (made.step == FolderStep::made) break;
        if (made.step == FolderStep::failed) return made.error;
        missing.push_back(current);
        std::filesystem::path parent = current.parent_path();
        // Reaching the root or a bare name with nothing made returns the last step's error.
        if (parent.empty() || parent == current) return made.error;
        current = std::move(parent);
    }
    // Tries at a/b/c and a/b that give neither step, followed by a that gives made, leave c and
    // a/b in the list, and this loop makes a/b before c.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const detail::FolderMade made = detail::make_one_folder(*it);
        if (made.step != FolderStep::made) return made.error;
    }
    return {};
}

KeptAside keep_aside(const std::filesystem::path& file, int attempts,
                     const std::function<std::filesystem::path(int attempt)>& name_for)
{
    KeptAside kept;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        kept.destination = name_for(attempt);
        kept.error = rename_no_replace(file, kept.destination);
        // Returns on success or on any error but file_exists; after the last name is taken, the
        // result holds that name and the file_exists error, and with attempts below 1 it holds an
        // empty name and no error.
        if (!kept.error || kept.error != std::errc::file_exists) return kept;
    }
    return kept;
}

// The seam's real side: the system's own calls.
BoundedRead FileOperations::read_regular_file(const OpenFolder& folder, const std::filesystem::path& name,
                                              std::uintmax_t max_bytes) const
{
    return platform::read_regular_file(folder, name, max_bytes);
}

std::error_code FileOperations::rename_no_replace(const OpenFolder& from_folder, const std::filesystem::path& from,
                                                  const OpenFolder& to_folder, const std::filesystem::path& to) const
{
    return platform::rename_no_replace(from_folder, from, to_folder, to);
}

bool FileOperations::held_for_writing(const OpenFolder& folder, const std::filesystem::path& name) const
{
    return platform::held_for_writing(folder, name);
}

std::error_code FileOperations::flush_folder(const OpenFolder& folder) const { return platform::flush_folder(folder); }

std::optional<FileIdentity> FileOperations::identify(const OpenFolder& parent, const std::filesystem::path& name,
                                                     std::error_code& error) const
{
    return platform::identify(parent, name, error);
}

std::optional<FileIdentity> FileOperations::identify(const std::filesystem::path& path, std::error_code& error) const
{
    return platform::identify(path, error);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), open_(std::exchange(other.open_, false))
{
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept
{
    // Self-assignment is skipped, since moving *this into old would close the descriptor being
    // kept.
    if (this != &other) {
        OpenFolder old(std::move(*this));  // closed the system's way, by its destructor
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        open_ = std::exchange(other.open_, false);
    }
    return *this;
}

const FileOperations& system_files()
{
    static const FileOperations files;
    return files;
}

}  // namespace velmora::platform
