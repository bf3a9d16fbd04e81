#include "compliance/operations/inbox/claim_folders.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "compliance/operations/inbox/names.h"
#include "platform/files.h"
#include "platform/os_error.h"

namespace velmora::inbox_detail {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view claim_folder_name = "claimed";

std::optional<std::uint64_t> second_of(const std::string& name)
{
    if (name.empty() || name.size() > 19 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoull(name);
}

// The ".json" entries of a listing in name order, and the others.
void sort_claimed(std::vector<platform::FolderEntry>& entries, std::vector<fs::path>& json, std::vector<fs::path>& others)
{
    for (platform::FolderEntry& entry : in_name_order(entries, [](const platform::FolderEntry&) { return true; })) {
        (entry.path.extension() == ".json" ? json : others).push_back(std::move(entry.path));
    }
}

}  // namespace

fs::path claim_root(const fs::path& data_dir) { return data_dir / "inbox" / claim_folder_name; }

bool RecordedNames::contains(std::uint64_t second, const std::string& key)
{
    auto at = by_second_.find(second);
    if (at == by_second_.end()) {
        std::unordered_set<std::string> keys;
        for (const EventRecord& e : events_) {
            if (e.occurredAt == second) keys.insert(claim_key(e.sourceFile));
        }
        at = by_second_.emplace(second, std::move(keys)).first;
    }
    return at->second.contains(key);
}

Result<std::vector<ClaimFolder>> claim_folders(const fs::path& data_dir)
{
    using Folders = Result<std::vector<ClaimFolder>>;
    std::vector<ClaimFolder> folders;
    const fs::path root = claim_root(data_dir);
    std::vector<platform::FolderEntry> seconds;
    if (const std::error_code error = platform::list_folder(root, seconds)) {
        if (gone(error) || platform::file_status(root, false).kind == platform::FileKind::missing) return Folders::ok({});
        return Folders::fail(unreadable(root, platform::os_error_text(error)));
    }
    for (const platform::FolderEntry& entry : seconds) {
        const auto second = second_of(entry.name);
        if (!second) continue;
        ClaimFolder folder;
        folder.second = *second;
        folder.path = entry.path;
        std::vector<platform::FolderEntry> entries;
        if (platform::list_folder(folder.path, entries)) continue;  // not a folder, or gone
        sort_claimed(entries, folder.files, folder.others);
        folders.push_back(std::move(folder));
    }
    std::sort(folders.begin(), folders.end(), [](const ClaimFolder& a, const ClaimFolder& b) { return a.second < b.second; });
    return Folders::ok(std::move(folders));
}

void remove_finished_claim_folder(const fs::path& folder, bool keep_folder)
{
    std::vector<platform::FolderEntry> entries;
    if (platform::list_folder(folder, entries)) return;
    for (const platform::FolderEntry& entry : entries) {
        if (entry.path.extension() == ".json") return;
    }
    for (const platform::FolderEntry& entry : entries) (void)platform::remove_file(entry.path);
    if (!keep_folder) (void)platform::remove_folder(folder);
}

}  // namespace velmora::inbox_detail
