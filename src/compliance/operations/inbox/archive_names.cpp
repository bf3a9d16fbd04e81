/*
 * Builds the ordered candidate names under which an inbox file is archived and picks the first
 * free one. ArchiveNames gives the plain name only when it fits, then "{now}-{name}", then
 * "{now}-{n}-{name}" for n from 2 to 1001, each cut to the name limit by fitted_name.
 * archive_destination walks them until one is free, and gives the last candidate when all are
 * taken.
 */
#include "compliance/operations/inbox/archive_names.h"

#include <algorithm>
#include <cstddef>

#include "compliance/operations/inbox/names.h"
#include "compliance/register/register_file.h"
#include "platform/os_error.h"
#include "platform/safe_files.h"

namespace velmora {

namespace fs = std::filesystem;

namespace inbox_detail {
namespace {

// How many further "{now}-{n}-{name}" candidates archive_destination tries.
constexpr int extra_archive_names = 1000;

// Counting the reason file too keeps a new file from landing beside an older file's stale reason.
bool name_taken(const fs::path& path) { return something_at(path) || something_at(reason_file_of(path)); }

// "{prefix}{name}" within the file system's name limit, also for the reason file when asked.
// The prefix, the start of the stem and the extension stay; the cut never splits a UTF-8
// sequence, so a name that was text stays text.
std::string fitted_name(std::string_view prefix, std::string_view name, bool reason_file)
{
    constexpr std::string_view reason_extension = ".reason.txt";
    const std::string extension = platform::path_utf8(platform::utf8_path(name).extension());
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    // The reason file swaps the extension for ".reason.txt", so room is kept for whichever is
    // longer.
    const std::size_t tail = std::max(extension.size(), reason_file ? reason_extension.size() : 0);
    if (prefix.size() + stem.size() + tail <= platform::file_name_max) return std::string(prefix) + std::string(name);
    // For example, an 11-byte prefix and an 11-byte tail leave file_name_max minus 22 bytes of
    // stem; the loop then steps back off UTF-8 continuation bytes (10xxxxxx) so the cut falls on a
    // character's start.
    std::size_t keep = platform::file_name_max - std::min(platform::file_name_max, prefix.size() + tail);
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    return std::string(prefix) + std::string(stem.substr(0, keep)) + extension;
}

}  // namespace

// Candidate 0 is skipped (next_ starts at 1) when the plain name would not fit, for the reason
// file too when asked.
ArchiveNames::ArchiveNames(const platform::PathsIn& folder, std::string_view name, std::uint64_t now, bool reason_file)
    : folder_(folder), name_(name), now_(now), reason_file_(reason_file),
      next_((reason_file ? fitted_name("", name, reason_file) == name : name.size() <= platform::file_name_max) ? 0 : 1)
{
}

std::optional<fs::path> ArchiveNames::next()
{
    const int n = next_++;
    if (n == 0) return folder_(platform::utf8_path(name_));
    // Built once, on the first prefixed candidate.
    if (prefix_.empty()) prefix_ = std::to_string(now_) + "-";
    if (n == 1) return folder_(platform::utf8_path(fitted_name(prefix_, name_, reason_file_)));
    if (n < extra_archive_names + 2) {
        return folder_(platform::utf8_path(fitted_name(prefix_ + std::to_string(n) + "-", name_, reason_file_)));
    }
    return std::nullopt;
}

}  // namespace inbox_detail

using inbox_detail::ArchiveNames;

fs::path archive_destination(const fs::path& folder, std::string_view name)
{
    return archive_destination(folder, name, now_unix_seconds());
}

fs::path archive_destination(const fs::path& folder, std::string_view name, std::uint64_t now, bool reason_file)
{
    const platform::PathsIn in_folder(folder);
    ArchiveNames names(in_folder, name, now, reason_file);
    fs::path candidate;
    while (std::optional<fs::path> next = names.next()) {
        candidate = std::move(*next);
        // Free only at the moment of the look; a later write may still find it taken.
        if (!inbox_detail::name_taken(candidate)) break;
    }
    return candidate;
}

}  // namespace velmora
