#pragma once

// Flushing written data to the disk, so that a crash right after a save cannot lose it. Used
// by the whole-file writes of posix/files.cpp; Windows flushes the file handle itself.

#include <cstddef>
#include <filesystem>

namespace velmora::platform {

// fsync of an open file: its data and metadata. 0 on success, else the errno value.
int sync_file(int fd);

// Asks the system to start writing `length` bytes from `offset` of an open file to the disk
// without waiting for them; a later sync_file then waits for less. Only advice: where the
// system has no such call, or it fails, nothing happens and sync_file does all the work.
void start_write_back(int fd, std::size_t offset, std::size_t length);

// fsync of a folder, which makes a rename or creation inside it durable. 0 or the errno value.
int sync_folder(const std::filesystem::path& folder);

}  // namespace velmora::platform
