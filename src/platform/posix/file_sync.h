#pragma once

// Flushing written data to the disk, so that a crash right after a save cannot lose it. Used
// by the whole-file writes of posix/files.cpp; Windows flushes the file handle itself.

#include <filesystem>

namespace velmora::platform {

// fsync of an open file: its data and metadata. 0 on success, else the errno value.
int sync_file(int fd);

// fsync of a folder, which makes a rename or creation inside it durable. 0 or the errno value.
int sync_folder(const std::filesystem::path& folder);

}  // namespace velmora::platform
