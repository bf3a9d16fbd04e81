#pragma once

// The bottom of the inbox: what one poll has claimed and read so far, and the claim step,
// which moves a file without replacing into this poll's claim folder and reads it there.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "compliance/operations/inbox/claim_folders.h"
#include "compliance/operations/inbox/poll_share.h"
#include "compliance/operations/inbox/second_keys.h"
#include "compliance/register/records.h"
#include "compliance/register/register_file.h"
#include "compliance/result.h"
#include "platform/files.h"
#include "platform/safe_files.h"

namespace velmora {

// One claimed file as a poll read it: its operations, or the reason it is refused.
struct InboxFile {
    std::filesystem::path path;  // where it lies in the claim folder
    std::string source_file;     // the name in the inbox as text, for the records
    std::vector<EventInput> operations;
    std::optional<std::string> reason;
    std::filesystem::path reason_path;  // the reason file written in the claim folder
    // The second of its claim folder, which its records carry and its archive name starts with.
    std::uint64_t second = 0;
    bool recorded = false;  // claimed by an earlier poll whose records were saved: archived only
};
struct InboxBatch {
    std::vector<InboxFile> files;  // in the order their records go into the register
    MaybeError failure;            // what stopped the poll before anything was recorded
    // Inbox files left where they are because this system cannot use their names (a share
    // written from another system can hold names that no Windows path can): their names.
    std::vector<std::string> left_in_inbox;
    // Entries of "inbox/claimed" left where they are (links, files where a claim folder
    // belongs): "claimed/{name}".
    std::vector<std::string> refused_in_claims;
    // The claim folders this poll went through, its own once made: each file taken lies in one.
    // Removed after the archive when empty, but for this poll's own, kept for the next poll to
    // take over.
    std::vector<std::filesystem::path> claim_folders;
    std::filesystem::path own_claim_folder;  // this poll's own, once made
    // The inbox files held by another program as far as this poll knows, for the next poll.
    HeldInboxFiles held;
    // Claimed files this poll could not read or move because another program holds them: they
    // wait, claimed or back in the inbox, for a later poll.
    std::size_t held_in_claims = 0;
    // The folders the poll held open, which its archive goes on in; none when it stopped first.
    std::shared_ptr<const inbox_detail::InboxFolders> folders;
};
namespace inbox_detail {

// What one poll has claimed and read so far, and where its claims go. The steps change it
// only through its members, each change made in one place.
class Claims {
public:
    // A poll in the inbox's `folders`, held open from its start to its archive.
    Claims(std::shared_ptr<const InboxFolders> folders, std::uint64_t now, const std::vector<EventRecord>& events,
           const platform::FileOperations& files, const PollLimits& limits);

    std::uint64_t now() const { return now_; }
    const inbox_detail::InboxFolders& folders() const { return *batch_.folders; }
    // This poll's claim folder, once made.
    const platform::OpenFolder& claim_folder() const { return claim_folder_; }
    const platform::FileOperations& files() const { return files_; }
    const platform::PathsIn& in_rejected() const { return in_rejected_; }  // paths of names in "inbox/rejected"
    // The path of `name` in this poll's claim folder, once made.
    std::filesystem::path in_claim(const std::filesystem::path& name) const { return in_claim_(name); }
    // Which file each key of a second is (SecondKeys): the files already in this second's claim
    // folders (a poll of this second was interrupted) hold their keys before any other file is
    // claimed, and a file is recorded with a second only when it holds its key there.
    SecondKeys& keys() { return keys_; }
    std::size_t files_taken() const { return batch_.files.size(); }

    // The poll stops, nothing recorded: `failure` says why. Every step asks stopped() alone.
    void stop(std::string failure);
    bool stopped() const { return batch_.failure.has_value(); }
    // Further files fit: false once the share of operations is used up, no claim folder can be
    // had or the poll stops; what is claimed so far is recorded.
    bool more() const { return more_; }

    // This poll's claim folder, made once, when the first file is claimed; false when there is
    // none (the poll stops, or every name of this second is taken by something else).
    bool make_claim_folder();
    // What the poll has used of its share so far.
    const PollShare& share() const { return share_; }
    bool new_files_spent() const { return share_.new_files_spent(); }

    // Whether `count` operations fit in the poll's share; they are then counted. When they do
    // not, no further file fits.
    bool take_operations(std::size_t count);

    // The inbox holds `count` files as the poll begins.
    void note_new_files(std::size_t count) { share_.note_new_files(count); }
    // The poll turns to the `count` files waiting in the inbox.
    void begin_new_files(std::size_t count);
    void look_at_new_file() { share_.look_at_new_file(); }
    void found_held() { share_.found_held(); }
    // The inbox files held by another program after this poll (InboxBatch::held).
    void held_in_inbox(HeldInboxFiles held) { batch_.held = std::move(held); }
    // A claim move found its file held by another program (Windows): it waits where it is.
    void claim_held() { ++claims_held_; }
    std::size_t claims_held() const { return claims_held_; }
    // A claimed file could not be read or moved on because another program holds it.
    void claimed_file_held() { ++batch_.held_in_claims; }
    // A file was moved into the inbox or out of it: the inbox is flushed with the claims.
    void inbox_changed() { inbox_changed_ = true; }
    // A file an interrupted poll left claimed was read where it lies: the moves that claimed it
    // are flushed as a new claim's are.
    void read_in_place() { read_in_place_ = true; }

    // A file taken into the batch, in the order its records go into the register.
    void add_file(InboxFile file);
    void leave_in_inbox(std::string name) { batch_.left_in_inbox.push_back(std::move(name)); }
    void refuse_in_claims(std::string entry) { batch_.refused_in_claims.push_back(std::move(entry)); }
    void add_claim_folder(std::filesystem::path folder) { batch_.claim_folders.push_back(std::move(folder)); }
    // An earlier poll's claim folder found empty: the newest becomes this poll's own, should it
    // claim a file, or stays for a later poll's; the others go with the archive.
    void offer_empty_claim_folder(std::filesystem::path folder);

    // The claims are flushed to the disk before any record of them is.
    void flush();
    // What the poll took, moved out once its steps are over.
    InboxBatch take_batch() { return std::move(batch_); }

private:
    std::uint64_t now_;
    const platform::FileOperations& files_;
    PollShare share_;
    platform::OpenFolder claim_folder_;  // this poll's claim folder, open once made
    platform::PathsIn in_claim_;         // paths of names in it
    platform::PathsIn in_rejected_;
    // An earlier poll's claim folder that was empty when this poll began, taken over as this
    // poll's own; empty when there is none.
    std::filesystem::path spare_claim_folder_;
    SecondKeys keys_;
    InboxBatch batch_;
    bool inbox_changed_ = false;
    bool read_in_place_ = false;
    bool more_ = true;
    std::size_t claims_held_ = 0;
};

// A claim move that fails without stopping the poll: the name is taken in this poll's claim
// folder, the file went away, or its writer still has it open. The file waits for a later
// poll, whole by then.
bool claim_waits(const std::error_code& error);

// Reads a file that lies claimed at `file` in the claim folder `folder`, named `name` in the
// inbox, whose records name `source` and carry `second`, into the poll's batch; a refused
// file's reason is written beside it. When the poll's share of operations leaves no room for
// it, it stays claimed and no further file fits.
void read_claimed(Claims& claims, const platform::OpenFolder& folder, std::filesystem::path file,
                  const std::filesystem::path& name, std::string source, std::uint64_t second);

// The claim step: a file at `file`, held in `from`, whose name has `key` (claim_key) is moved
// without replacing into this poll's claim folder under `name` and read there, its records
// naming `source`. True when it was moved; else it is left where it is for a later poll, or the
// poll stops.
bool claim_and_read(Claims& claims, const platform::OpenFolder& from, const std::filesystem::path& file,
                    const std::filesystem::path& name, std::string source, const std::string& key);

}  // namespace inbox_detail
}  // namespace velmora
