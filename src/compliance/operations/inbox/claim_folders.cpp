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

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> second_of(const std::string& name)
{
    if (name.size() > max_second_digits || !all_digits(name)) return std::nullopt;
    return std::stoull(name);
}

// "{n}.reason.txt", the name under which a poll writes a reason beside its file, and the
// temporary name of that write ("{n}.reason.tmp").
bool written_reason_name(const std::string& name)
{
    for (const std::string_view end : {std::string_view(".reason.txt"), std::string_view(".reason.tmp")}) {
        if (name.size() > end.size() && std::string_view(name).ends_with(end) &&
            all_digits(std::string_view(name).substr(0, name.size() - end.size()))) {
            return true;
        }
    }
    return false;
}

bool is_link_or_folder_error(const std::error_code& error)
{
    return error == std::errc::too_many_symbolic_link_levels || error == std::errc::not_a_directory ||
           error == std::errc::permission_denied;
}

// The plain ".json" files of a folder placed by hand in "claimed".
void add_strays(const fs::path& folder, std::vector<fs::path>& strays)
{
    std::vector<platform::FolderEntry> entries;
    if (platform::list_own_folder(folder, entries)) return;
    for (platform::FolderEntry& entry : in_name_order(entries, [](const platform::FolderEntry& e) {
             return e.reachable && has_json_extension(e.usable_name);
         })) {
        if (platform::file_status(entry.path, false).kind == platform::FileKind::regular) {
            strays.push_back(std::move(entry.path));
        }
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

Result<ClaimEntries> claim_entries(const fs::path& data_dir)
{
    using Entries = Result<ClaimEntries>;
    ClaimEntries found;
    const fs::path root = claim_root(data_dir);
    std::vector<platform::FolderEntry> entries;
    if (const std::error_code error = platform::list_own_folder(root, entries)) {
        // A folder of the user's own that cannot be read is named as such, not as another's.
        if (MaybeError refused = not_own_folder(root)) return Entries::fail(std::move(*refused));
        if (gone(error) || platform::file_status(root, false).kind == platform::FileKind::missing) return Entries::ok({});
        return Entries::fail(unreadable(root, platform::os_error_text(error)));
    }
    // Claim folders are told by their seconds alone, and only the other names are sorted: there
    // may be thousands of the former.
    std::vector<platform::FolderEntry> others;
    for (platform::FolderEntry& entry : entries) {
        if (const auto second = second_of(entry.name)) {
            // Told apart only when listed: a link or a file there is refused then.
            found.folders.push_back({*second, std::move(entry.path)});
        } else {
            others.push_back(std::move(entry));
        }
    }
    for (platform::FolderEntry& entry : in_name_order(others, [](const platform::FolderEntry&) { return true; })) {
        const platform::FileKind kind = platform::file_status(entry.path, false).kind;
        if (kind == platform::FileKind::link) {
            found.refused.push_back("claimed/" + entry.name);
        } else if (kind == platform::FileKind::folder) {
            add_strays(entry.path, found.strays);
        } else if (kind == platform::FileKind::regular && entry.reachable && has_json_extension(entry.usable_name)) {
            found.strays.push_back(std::move(entry.path));
        }
    }
    std::sort(found.folders.begin(), found.folders.end(),
              [](const ClaimEntries::Folder& a, const ClaimEntries::Folder& b) { return a.second < b.second; });
    return Entries::ok(std::move(found));
}

ClaimListing list_claim_folder(const ClaimEntries::Folder& entry, ClaimFolder& folder)
{
    folder = ClaimFolder{};
    folder.second = entry.second;
    folder.path = entry.path;
    std::vector<platform::FolderEntry> entries;
    if (const std::error_code error = platform::list_own_folder(entry.path, entries)) {
        return is_link_or_folder_error(error) ? ClaimListing::refused : ClaimListing::gone;
    }
    for (platform::FolderEntry& listed : in_name_order(entries, [](const platform::FolderEntry&) { return true; })) {
        if (has_json_extension(listed.usable_name)) {
            folder.files.push_back(std::move(listed.path));
        } else if (written_reason_name(listed.name)) {
            folder.reasons.push_back(listed.usable_name);
        }
    }
    return ClaimListing::listed;
}

void remove_finished_claim_folder(const fs::path& folder, bool keep_folder)
{
    ClaimFolder listed;
    if (list_claim_folder({0, folder}, listed) != ClaimListing::listed || !listed.files.empty()) return;
    (void)platform::remove_own_files(folder, listed.reasons);
    if (!keep_folder) (void)platform::remove_folder(folder);
}

}  // namespace velmora::inbox_detail
