#pragma once

// The book of seconds and keys: which file the records of a second and a name's key are, or
// would be, those of.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compliance/register/records.h"

namespace velmora::inbox_detail {

// A record tells its file by its second and its name's key (claim_key) alone, so within a second
// a key is one file's: the first file that asks for it, in the order the claim folders of that
// second are gone through ("{second}" before "0{second}"). The register's records of that second
// and key are that file's; any other file of the key is claimed into another second.
class SecondKeys {
public:
    explicit SecondKeys(const std::vector<EventRecord>& events) : events_(events) {}

    enum class Holder {
        file,      // `file` holds the key, and no record has it: its records may carry the second
        recorded,  // `file` holds the key, and its records are in the register
        other,     // another file holds the key
    };
    // Whom the key `key` of `second` is for `file`; a key nobody held is `file`'s from now on,
    // whether or not its claim succeeds.
    Holder hold(std::uint64_t second, const std::string& key, const std::filesystem::path& file);
    // Whether `file` may be recorded with `second`: it holds the key, not yet recorded.
    bool reserve(std::uint64_t second, const std::string& key, const std::filesystem::path& file)
    {
        return hold(second, key, file) == Holder::file;
    }

private:
    // Whether the register holds records of `second` whose names have `key`; the keys of a
    // second are gathered when first asked for.
    bool recorded(std::uint64_t second, const std::string& key);

    const std::vector<EventRecord>& events_;
    std::map<std::uint64_t, std::unordered_set<std::string>> recorded_;
    std::map<std::uint64_t, std::unordered_map<std::string, std::filesystem::path>> held_;
};

}  // namespace velmora::inbox_detail
