#pragma once

// Flushing written data to the disk, so that a crash right after a save cannot lose it.

#include <filesystem>

namespace velmora::platform {

// fsync of an open file (FlushFileBuffers on Windows): its data and metadata. 0 on success,
// else the errno value.
int sync_file(int fd);

// fsync of a folder, which makes a rename or creation inside it durable. 0 or the errno value.
// Windows cannot open a folder to flush it and needs no such step (its moves are written
// through): always 0 there.
int sync_folder(const std::filesystem::path& folder);

}  // namespace velmora::platform
