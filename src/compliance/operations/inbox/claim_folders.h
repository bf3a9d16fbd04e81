#pragma once

// The claim folders "inbox/claimed/{second}" that a poll moves files into before reading
// them, and what the register tells about the files in them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "compliance/register/records.h"
#include "compliance/result.h"

namespace velmora::inbox_detail {

std::filesystem::path claim_root(const std::filesystem::path& data_dir);

// The keys (claim_key) of the source names the register holds for one second, worked out once
// per second asked.
class RecordedNames {
public:
    explicit RecordedNames(const std::vector<EventRecord>& events) : events_(events) {}
    bool contains(std::uint64_t second, const std::string& key);

private:
    const std::vector<EventRecord>& events_;
    std::map<std::uint64_t, std::unordered_set<std::string>> by_second_;
};

// A claim folder of an earlier poll and what lies in it.
struct ClaimFolder {
    std::uint64_t second = 0;
    std::filesystem::path path;
    std::vector<std::filesystem::path> files;   // claimed ".json" entries, in name order
    std::vector<std::filesystem::path> others;  // reason files written beside them
};

// The claim folders of earlier polls, oldest first; nothing when there are none.
Result<std::vector<ClaimFolder>> claim_folders(const std::filesystem::path& data_dir);

// Removes an earlier poll's claim folder once nothing claimed is left in it; with `keep_folder`
// only what lies in it, for a later poll to take the folder over.
void remove_finished_claim_folder(const std::filesystem::path& folder, bool keep_folder = false);

}  // namespace velmora::inbox_detail
