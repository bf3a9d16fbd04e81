#pragma once

// Small helpers the steps of the poll share: names as the records carry them, the inbox's
// listing in name order, and the texts of failed reads and moves.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "compliance/result.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/safe_files.h"

namespace velmora::inbox_detail {

// The file's name as text, as its records carry it.
std::string source_name(const std::filesystem::path& file);

// What tells a claimed file's records from others of the same second: the name as text, as a
// name this system takes (the look-alike a Windows claim folder holds it under). Names that
// differ on disk can share a key (bytes that are not UTF-8, lone surrogates, a name and its
// look-alike); a poll claims no two of one key into one second, so within a second a key
// names one file.
std::string claim_key(std::string_view source);

// "x.json" -> "x.reason.txt".
std::filesystem::path reason_file_of(std::filesystem::path moved_file);

bool something_at(const std::filesystem::path& path);
bool something_at(const platform::OpenFolder& folder, const std::filesystem::path& name);

bool gone(const std::error_code& error);

std::string unreadable(const std::filesystem::path& file, std::string_view why);

// "impossibile usare {folder}: {why}" when something other than a folder of the user's own
// lies at `folder` (a link, a file, another user's folder), which no file of the user's may go
// into or come from; nothing when it is such a folder, or nothing is there.
MaybeError not_own_folder(const std::filesystem::path& folder);

// Why the inbox's folder at `folder` could not be opened as a folder of the user's own
// (open_own_folder's `error`): as not_own_folder says it for a link, a file or another user's
// folder, else that it cannot be read.
std::string folder_refused(const std::filesystem::path& folder, const std::error_code& error);

// Writes `bytes` to `name` in `folder` whole or not at all, as write_atomic does, flushed or
// left to the system; the message of a failure.
MaybeError write_whole(const platform::OpenFolder& folder, const std::filesystem::path& name, std::string_view bytes,
                       bool flushed);

// A claim or archive move that failed.
std::string move_failure(const std::filesystem::path& from, const std::filesystem::path& to,
                         const std::error_code& error);

// A folder whose moves could not be flushed to the disk.
std::string flush_failure(const std::filesystem::path& folder, const std::error_code& error);

// Whether the name's extension is ".json" exactly, as path::extension() tells it ("x.json",
// not ".json"), without making a path of its own.
bool has_json_extension(const std::filesystem::path& name);

// The entries of a listing that `take` keeps, in code point order of their names (byte order
// of the names' UTF-8; on POSIX byte order of the names as they are). Each name's key is made
// once, not once per comparison; the entries themselves are moved once, in order.
template <class Take>
std::vector<platform::FolderEntry> in_name_order(std::vector<platform::FolderEntry>& entries, const Take& take)
{
    std::vector<std::pair<std::string, std::size_t>> named;
    named.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (take(entries[i])) named.emplace_back(platform::path_utf8(entries[i].usable_name), i);
    }
    std::sort(named.begin(), named.end());
    std::vector<platform::FolderEntry> sorted;
    sorted.reserve(named.size());
    for (const auto& [key, i] : named) sorted.push_back(std::move(entries[i]));
    return sorted;
}

// The inbox entries with the extension "json" (exactly), in name order.
Result<std::vector<platform::FolderEntry>> inbox_files(const platform::OpenFolder& inbox);

}  // namespace velmora::inbox_detail
