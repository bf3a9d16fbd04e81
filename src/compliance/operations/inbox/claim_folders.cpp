#include "compliance/operations/inbox/claim_folders.h"

#include <algorithm>
#include <array>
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

// The plain ".json" files of the folder `name` placed by hand in "claimed", as "{name}/x.json".
void add_strays(const platform::OpenFolder& claimed, const fs::path& name, std::vector<fs::path>& strays)
{
    platform::OpenFolder folder;
    std::vector<platform::FolderEntry> entries;
    if (platform::open_own_folder(claimed, name, folder) || platform::list_folder(folder, entries)) return;
    for (platform::FolderEntry& entry : in_name_order(entries, [](const platform::FolderEntry& e) {
             return e.reachable && has_json_extension(e.usable_name);
         })) {
        const fs::path file = entry.path.filename();
        if (platform::file_status(folder, file).kind == platform::FileKind::regular) strays.push_back(name / file);
    }
}

}  // namespace

fs::path claim_root(const fs::path& data_dir) { return data_dir / "inbox" / claim_folder_name; }

namespace {

// The inbox's folders in the order of InboxFolders::identities, with their paths.
std::array<const platform::OpenFolder*, 4> in_order(const InboxFolders& folders)
{
    return {&folders.inbox, &folders.claimed, &folders.processed, &folders.rejected};
}

std::string refused(const platform::OpenFolder& folder, std::string_view why)
{
    return "impossibile usare " + platform::display_path(folder.path()) + ": " + std::string(why);
}

}  // namespace

Result<std::shared_ptr<const InboxFolders>> open_inbox_folders(const fs::path& data_dir, bool make_claimed)
{
    using Opened = Result<std::shared_ptr<const InboxFolders>>;
    auto folders = std::make_shared<InboxFolders>();
    const fs::path inbox = data_dir / "inbox";
    if (const std::error_code error = platform::open_own_folder(inbox, folders->inbox)) {
        return Opened::fail(folder_refused(inbox, error));
    }
    for (auto [name, folder] : {std::pair{"processed", &folders->processed}, std::pair{"rejected", &folders->rejected}}) {
        if (const std::error_code error = platform::open_own_folder(folders->inbox, name, *folder)) {
            return Opened::fail(folder_refused(inbox / name, error));
        }
    }
    std::error_code error = platform::open_own_folder(folders->inbox, claim_folder_name, folders->claimed);
    if (gone(error) && make_claimed) {
        error = platform::make_folder(folders->inbox, claim_folder_name);
        if (!error || error == std::errc::file_exists) {
            error = platform::open_own_folder(folders->inbox, claim_folder_name, folders->claimed);
        }
    }
    if (error && !(gone(error) && !make_claimed)) return Opened::fail(folder_refused(inbox / claim_folder_name, error));
    const auto opened = in_order(*folders);
    for (std::size_t i = 0; i < opened.size(); ++i) {
        if (!opened[i]->is_open()) continue;
        // Where it cannot be set, the checks below still see an exchange.
        (void)platform::keep_entries_to_their_owners(*opened[i]);
        // One that cannot be told is checked no further, as where the system numbers nothing.
        std::error_code unknown;
        folders->identities[i] = platform::identify(*opened[i], unknown);
        for (std::size_t j = 0; j < i; ++j) {
            if (folders->identities[i] && folders->identities[j] &&
                folders->identities[i]->same_entry(*folders->identities[j])) {
                return Opened::fail(refused(*opened[i], "è la stessa cartella di " + platform::display_path(opened[j]->path())));
            }
        }
    }
    return Opened::ok(std::move(folders));
}

MaybeError exchanged_since(const InboxFolders& folders, const InboxIdentities& last)
{
    const auto opened = in_order(folders);
    for (std::size_t i = 0; i < opened.size(); ++i) {
        for (std::size_t j = 0; j < opened.size(); ++j) {
            if (i == j || !folders.identities[i] || !last[j] || !folders.identities[i]->same_entry(*last[j])) continue;
            return refused(*opened[i], "è la cartella che finora era " + platform::display_path(opened[j]->path()) +
                                           ", scambiata da un altro utente o programma; rimetti le cartelle al loro "
                                           "posto, poi riattiva il controllo automatico");
        }
    }
    return std::nullopt;
}

MaybeError replaced_meanwhile(const InboxFolders& folders, const platform::FileOperations& files)
{
    const auto opened = in_order(folders);
    for (std::size_t i = 0; i < opened.size(); ++i) {
        if (!opened[i]->is_open()) continue;
        // A file system that numbers nothing cannot tell.
        if (!folders.identities[i] || !folders.identities[i]->numbered()) continue;
        std::error_code error;
        const std::optional<platform::FileIdentity> now =
            i == 0 ? files.identify(folders.inbox.path(), error)
                   : files.identify(folders.inbox, opened[i]->path().filename(), error);
        // A look that fails (a network drive that does not answer, the folder removed) tells
        // nothing of a replacement.
        if (!now) {
            return "impossibile esaminare " + platform::display_path(opened[i]->path()) +
                   (error ? ": " + platform::os_error_text(error) : std::string());
        }
        if (!now->same_entry(*folders.identities[i])) {
            return refused(*opened[i], "è stata sostituita durante il controllo");
        }
    }
    return std::nullopt;
}

Result<ClaimEntries> claim_entries(const platform::OpenFolder& claimed)
{
    using Entries = Result<ClaimEntries>;
    ClaimEntries found;
    if (!claimed.is_open()) return Entries::ok({});
    std::vector<platform::FolderEntry> entries;
    if (const std::error_code error = platform::list_folder(claimed, entries)) {
        return Entries::fail(unreadable(claimed.path(), platform::os_error_text(error)));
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
        const fs::path name = entry.path.filename();
        const platform::FileKind kind = platform::file_status(claimed, name).kind;
        if (kind == platform::FileKind::link) {
            found.refused.push_back("claimed/" + entry.name);
        } else if (kind == platform::FileKind::folder) {
            add_strays(claimed, name, found.strays);
        } else if (kind == platform::FileKind::regular && entry.reachable && has_json_extension(entry.usable_name)) {
            found.strays.push_back(name);
        }
    }
    // One second's folders in a fixed order, fewest zeros first, as a poll makes them: the first
    // file of a name among them is the one its records are of (SecondKeys).
    const auto order = [](const ClaimEntries::Folder& f) { return std::pair(f.second, f.path.filename().native().size()); };
    std::sort(found.folders.begin(), found.folders.end(),
              [&](const ClaimEntries::Folder& a, const ClaimEntries::Folder& b) { return order(a) < order(b); });
    return Entries::ok(std::move(found));
}

ClaimListing list_claim_folder(const platform::OpenFolder& claimed, const ClaimEntries::Folder& entry,
                               ClaimFolder& folder)
{
    folder = ClaimFolder{};
    folder.second = entry.second;
    folder.path = entry.path;
    std::vector<platform::FolderEntry> entries;
    if (const std::error_code error = platform::open_own_folder(claimed, entry.path.filename(), folder.open)) {
        if (!is_link_or_folder_error(error)) return ClaimListing::gone;
        // A folder of the user's own that cannot be opened was made here: it is left as it is,
        // not named as another's.
        const platform::FileStatus status = platform::file_status(claimed, entry.path.filename());
        const bool own_folder = status.kind == platform::FileKind::folder && !status.owned_by_another_user;
        return error == std::errc::permission_denied && own_folder ? ClaimListing::gone : ClaimListing::refused;
    }
    if (platform::list_folder(folder.open, entries)) return ClaimListing::gone;
    for (platform::FolderEntry& listed : in_name_order(entries, [](const platform::FolderEntry&) { return true; })) {
        if (has_json_extension(listed.usable_name)) {
            folder.files.push_back(std::move(listed.path));
        } else if (written_reason_name(listed.name)) {
            folder.reasons.push_back(listed.usable_name);
        }
    }
    return ClaimListing::listed;
}

void remove_finished_claim_folder(const platform::OpenFolder& claimed, const fs::path& name, bool keep_folder)
{
    ClaimFolder listed;
    if (list_claim_folder(claimed, {0, claimed.path() / name}, listed) != ClaimListing::listed ||
        !listed.files.empty()) {
        return;
    }
    (void)platform::remove_own_files(listed.open, listed.reasons);
    if (!keep_folder) (void)platform::remove_folder(claimed, name);
}

}  // namespace velmora::inbox_detail
