#pragma once

// The claim folders "inbox/claimed/{second}" that a poll moves files into before reading
// them, and what the register tells about the files in them.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compliance/operations/inbox/poll_memory.h"
#include "compliance/register/records.h"
#include "compliance/result.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace velmora::inbox_detail {

std::filesystem::path claim_root(const std::filesystem::path& data_dir);

// The most digits a claim folder's name has; zeros before the second count.
inline constexpr std::size_t max_second_digits = 19;

// A claim folder and what lies in it.
struct ClaimFolder {
    std::uint64_t second = 0;
    std::filesystem::path path;
    platform::OpenFolder open;  // held open once listed
    std::vector<std::filesystem::path> files;    // claimed ".json" entries, in name order
    std::vector<std::filesystem::path> reasons;  // names of the reason files a poll wrote in it
};

enum class ClaimListing { listed, gone, refused };

// What lies in "inbox/claimed", listed without following any link: the claim folders by
// their seconds, oldest first ("{second}" before "0{second}"), each listed only when it is worked on (there may be thousands);
// ".json" files placed there by hand, which go back into the inbox; and the entries that are
// left where they are, never followed, emptied or removed.
struct ClaimEntries {
    struct Folder {
        std::uint64_t second = 0;
        std::filesystem::path path;
        // How it was listed, when that was done ahead (this second's, as a poll begins).
        std::optional<std::pair<ClaimListing, ClaimFolder>> listed;
    };
    std::vector<Folder> folders;
    // At the top of "claimed" or in a folder not named by digits: "x.json" or "{folder}/x.json".
    std::vector<std::filesystem::path> strays;
    std::vector<std::string> refused;           // "claimed/{name}": links, and files where a claim folder belongs
};

// The inbox's folders as a poll holds them open: every step of the poll is made in them, so
// that a folder exchanged for a link once the poll is under way takes nothing of the user's
// anywhere else.
//
// Folders that others may write to are given the sticky bit as they are opened, so that no other
// user can exchange the user's own folders there (claimed/ for processed/: every archived file
// would be read again). Where that cannot hold (a group's shared folder, another program of the
// user's), a poll checks that the names still lead to the folders it holds, before its records
// are saved, and that each folder is the one the last poll held under its name or a new one.
struct InboxFolders {
    platform::OpenFolder inbox;
    platform::OpenFolder claimed;  // not open when it does not exist and was not to be made
    platform::OpenFolder processed;
    platform::OpenFolder rejected;
    // Their identities as they were opened, in that order (none for a folder not open).
    InboxIdentities identities;
};

// Opens "inbox" and its folders, each a folder of this user's own and each another folder;
// "claimed" is made when missing with `make_claimed`. Fails, saying why, when one of them is
// something else.
Result<std::shared_ptr<const InboxFolders>> open_inbox_folders(const std::filesystem::path& data_dir,
                                                               bool make_claimed);

// Why a poll stops whose folders are not those the last poll opened (`last`, none before the
// first poll): one of them is now under another's name.
MaybeError exchanged_since(const InboxFolders& folders, const InboxIdentities& last);

// Why a poll stops before its records are saved when a name of the inbox's folders no longer
// leads to the folder it holds open, or the look at it, through `files`, fails.
MaybeError replaced_meanwhile(const InboxFolders& folders, const platform::FileOperations& files);

// The entries of "inbox/claimed", held open as `claimed`; nothing when it is not open.
Result<ClaimEntries> claim_entries(const platform::OpenFolder& claimed);

// Opens and lists one claim folder of `claimed`; `refused` when a link, a file or another
// user's folder is there.
ClaimListing list_claim_folder(const platform::OpenFolder& claimed, const ClaimEntries::Folder& entry,
                               ClaimFolder& folder);

// Removes the claim folder `name` of `claimed` once nothing claimed is left in it: only the
// reason files a poll wrote go with it; anything else placed there keeps the folder. With
// `keep_folder` the folder itself stays, for the next poll to take over.
void remove_finished_claim_folder(const platform::OpenFolder& claimed, const std::filesystem::path& name,
                                  bool keep_folder = false);

}  // namespace velmora::inbox_detail
