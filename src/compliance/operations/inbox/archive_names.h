#pragma once

// The free names under which archived inbox files go into "processed" and "rejected".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace velmora {

// Where `name` goes in `folder`: the folder joined with the name when that name is free,
// else "{now}-{name}", else "{now}-{n}-{name}" with n = 2, 3, ... A name counts as taken
// when the file or its reason file ("x.json" -> "x.reason.txt") exists. Every name given
// fits the file system's name limit, with room for the reason file when `reason_file` is
// set: a prefixed name that would not fit loses the end of the inbox name's stem (never half
// a character) and keeps the prefix, the start of the name and its extension.
std::filesystem::path archive_destination(const std::filesystem::path& folder, std::string_view name);
std::filesystem::path archive_destination(const std::filesystem::path& folder, std::string_view name,
                                          std::uint64_t now, bool reason_file = false);

namespace inbox_detail {

// The names archive_destination goes through, in order: the plain name when it fits with its
// reason file (candidate 0), then "{now}-{name}" (1), then "{now}-{n}-{name}" (n = 2, 3, ...).
class ArchiveNames {
public:
    // Without a reason file a name fits as it is when it fits at all: the plain name, the
    // usual case, costs no more than its join.
    ArchiveNames(const platform::PathsIn& folder, std::string_view name, std::uint64_t now, bool reason_file);
    // The next candidate, or nothing once they are all given.
    std::optional<std::filesystem::path> next();

private:
    const platform::PathsIn& folder_;
    std::string_view name_;
    std::uint64_t now_;
    std::string prefix_;  // "{now}-", once a prefixed name is asked for
    bool reason_file_;
    int next_;
};

}  // namespace inbox_detail
}  // namespace velmora
