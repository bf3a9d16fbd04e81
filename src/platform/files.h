#pragma once

// The files the application keeps: folders made, files written whole and replaced, read,
// listed, moved without replacing, kept aside and removed. Each system's calls live in
// posix/files.cpp or windows/files.cpp; paths come in as std::filesystem::path (made from
// UTF-8 with utf8_path) and names go out as UTF-8. Errors are the system's own codes:
// std::generic_category for errno values, std::system_category for Windows error codes;
// os_error_text turns either into "{text} (os error {n})".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Reading a regular file with a size bound and the move that never replaces.
#include "platform/safe_files.h"

namespace velmora::platform {

// Creates `folder` with its missing parents (readable by the user alone where the system has
// modes). A folder already there is fine; anything else in the way is an error.
std::error_code make_folders(const std::filesystem::path& folder);

enum class FileKind { missing, regular, folder, link, other };

struct FileStatus {
    FileKind kind = FileKind::missing;
    std::uintmax_t size = 0;  // for a regular file
    std::error_code error;    // set when the system cannot tell; `missing` then means unknown
    // POSIX only: on Windows list_own_folder takes a folder of any owner. A folder of a group
    // that list_own_folder takes as the user's (see there) is not another user's.
    bool owned_by_another_user = false;
};

// What is at `path`: `missing` with no error when nothing is there (or a part of the path
// is not a folder). With `follow_links` false a link is reported as a link.
FileStatus file_status(const std::filesystem::path& path, bool follow_links = true);

// The identity of the file at `path` (a link is followed) with its version; none with
// no error when nothing is there (or a part of the path is not a folder), none with `error`
// when the system cannot tell.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path, std::error_code& error);

// The step of a whole-file write that failed.
enum class WriteStep {
    create,        // the temporary file
    write,         // the temporary file
    flush,         // the temporary file
    replace,       // the target
    flush_folder,  // the target's folder (POSIX only)
};

struct WriteFailure {
    WriteStep step;
    std::error_code error;
};

// Hands a whole-file write its content piece by piece: the system's error when a piece could
// not be written, which ends the write.
using WritePiece = std::function<std::error_code(std::string_view piece)>;

// Writes the content that `produce` hands to its WritePiece to `target`, whole or not at all:
// whatever lies at `temporary` is removed, marked read-only or not (a link there is never
// followed), the temporary file is created anew and exclusively, written in binary, flushed to
// the disk and moved over the target, which is replaced in one step (on POSIX the folder is
// then flushed too; on Windows the move is written through, and a target held open by another
// program is retried for about a second). With `flush` less than `file_and_folder` the folder
// (POSIX), or the file and the folder, are left to the system: for many small files that can
// be written again, where one flush each would cost more than the rest of the work. In a folder
// that a group shares on purpose (POSIX: setgid and writable by the group) the file is made
// readable and writable by the group whatever the umask, and never writable by others unless
// they can write the folder, so that every member's copy can use it. `produce`
// gives back the first error of its WritePiece, or none. After a failure the target is
// untouched.
// A target marked read-only (Windows' read-only attribute; POSIX replaces such a file anyway)
// is replaced only with `read_only` set to `replaced`: its mark is taken off for the replace
// and put back should the replace fail all the same. With `kept` the replace fails.
enum class WriteFlush { file_and_folder, file_only, none };
enum class ReadOnlyTarget { kept, replaced };
std::optional<WriteFailure> write_replacing(const std::filesystem::path& target,
                                            const std::filesystem::path& temporary,
                                            const std::function<std::error_code(const WritePiece& write)>& produce,
                                            WriteFlush flush = WriteFlush::file_and_folder,
                                            ReadOnlyTarget read_only = ReadOnlyTarget::kept);

// What a checked write requires at its target right before it is replaced: nothing at all, or
// this version of this file (a numbered identity: see FileIdentity::numbered).
struct ExpectedTarget {
    bool nothing = true;
    FileIdentity file;  // unless `nothing`
};

// What a checked write did.
struct CheckedWrite {
    // The write failed at that step: the new content is nowhere, and the target is as it was
    // (save for `displaced`, below).
    std::optional<WriteFailure> failure;
    // The new file stands at the target, and this is its identity, looked at after the replace.
    std::optional<FileIdentity> written;
    // What stood at the target was the one expected.
    bool found_expected = false;
    // Where the file that stood at the target lies now, when it was moved there instead of
    // being replaced: it is the caller's to keep or remove. Empty when it is gone (the one
    // expected, replaced) or still at the target.
    std::filesystem::path displaced;
};

// write_replacing, but the target is replaced only when what stands there right before is
// `expected`; `temporary` must be a new name (a file already there fails the create with
// std::errc::file_exists), and a failed write removes it. Where the system exchanges two names
// in one step (POSIX: renameat2 with RENAME_EXCHANGE) the new file takes the target's place
// first and what stood there, now at `temporary`, is looked at: removed when it is the one
// expected, else handed back as `displaced`. A file system without the exchange (NFS, FUSE,
// SMB) has the target looked at, then replaced. On Windows the target is held open so that no
// one else moves or replaces it, looked at, moved by that handle to `aside` (a new name) and
// the new file moved into the free place; should another file take that place in between, the
// new file is removed and the one moved aside goes back, or where it cannot, is handed back.
// Where nothing is expected, the new file takes the target's name only where it is free. A
// target not as expected is left as it is, and the new file removed.
CheckedWrite write_replacing(const std::filesystem::path& target, const std::filesystem::path& temporary,
                             const std::filesystem::path& aside,
                             const std::function<std::error_code(const WritePiece& write)>& produce,
                             const ExpectedTarget& expected, WriteFlush flush = WriteFlush::file_and_folder);

// For tests: called before each step that follows the content of a whole-file write (flush,
// replace, flush_folder), in the order the steps are made; an error it gives fails that step in
// place of the system's call. Empty (the default) in the application.
using WriteStepProbe = std::function<std::error_code(WriteStep step)>;
void set_write_step_probe(WriteStepProbe probe);

// The same for content that is at hand in one piece.
std::optional<WriteFailure> write_replacing(const std::filesystem::path& target,
                                            const std::filesystem::path& temporary, std::string_view bytes,
                                            WriteFlush flush = WriteFlush::file_and_folder);

// Makes the creations, renames and removals inside `folder` durable (POSIX: fsync of the
// folder; a file system that cannot flush folders is no error). On Windows the moves are
// written through by themselves and this does nothing.
std::error_code flush_folder(const std::filesystem::path& folder);

// The same for a folder held open (POSIX: fsync of its descriptor).
std::error_code flush_folder(const OpenFolder& folder);

// The paths of names in one folder, `folder / name` each: the folder's part is made once and
// copied, not split up again for every name.
class PathsIn {
public:
    explicit PathsIn(const std::filesystem::path& folder);
    std::filesystem::path operator()(const std::filesystem::path& name) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path prefix_;  // the folder with a separator at its end, where `/` adds one
};

struct FolderEntry {
    // The folder joined with the name. On Windows a name that no path can hold (one with
    // < > : " | ? * \ or a control character, as a share written from another system can
    // have) is reached through its short name when the system gives one; `reachable` is false
    // when it gives none.
    std::filesystem::path path;
    std::string name;  // the name in UTF-8 (invalid parts replaced)
    bool reachable = true;
    // The name for a new file of this name elsewhere: the name itself (its bytes on POSIX),
    // or on Windows name_for_system of it when no path can hold it.
    std::filesystem::path usable_name;
};

// The entries of `folder` (no "." or ".."), in the order the system gives them. On Windows a
// folder whose path passes the classic limit of 260 characters is listed all the same.
std::error_code list_folder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries);

// Lists `folder` as list_folder does, but only when it is a folder of this user's own, reached
// without a link as its last step (POSIX: opened with O_NOFOLLOW and owned by this user, or, in
// a folder that a group of the user's shares on purpose (setgid and writable by the group),
// shared with that group the same way; Windows: no reparse point, any owner). Otherwise nothing is listed, and the error says why:
// std::errc::too_many_symbolic_link_levels for a link, std::errc::not_a_directory for anything
// else that is no folder, std::errc::permission_denied for another user's folder, as for one
// that this user may not read (file_status tells the two apart).
std::error_code list_own_folder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries);

// The entries of an open folder, as list_folder gives them (each path the folder's joined with
// the name).
std::error_code list_folder(const OpenFolder& folder, std::vector<FolderEntry>& entries);

// What the entry `name` of an open folder is; a link is reported as a link.
FileStatus file_status(const OpenFolder& folder, const std::filesystem::path& name);

// Makes the folder `name` in an open folder (private to the user where the system has modes,
// but in a folder a group shares on purpose the group's as well, see write_replacing);
// std::errc::file_exists when something is there already.
std::error_code make_folder(const OpenFolder& folder, const std::filesystem::path& name);

// Removes the empty folder `name` of an open folder. Nothing there is fine.
std::error_code remove_folder(const OpenFolder& folder, const std::filesystem::path& name);

// The identity of an open folder, and of the entry `name` of one or at `path` (a link's own:
// never followed), without its version; nothing when it cannot be told, with the system's
// error (nothing there included).
std::optional<FileIdentity> identify(const OpenFolder& folder, std::error_code& error);
std::optional<FileIdentity> identify(const OpenFolder& parent, const std::filesystem::path& name,
                                     std::error_code& error);
std::optional<FileIdentity> identify(const std::filesystem::path& path, std::error_code& error);

// In an open folder of the user's own that others may write to, only an entry's owner may
// rename or remove it (the sticky bit, which the folder's owner can always set). A folder that
// a group shares on purpose (group-writable with the set-group-ID bit) is left to its members.
// Nothing on Windows, where who may rename an entry is the folder's access list.
std::error_code keep_entries_to_their_owners(const OpenFolder& folder);

// The last change of the entry `name` of an open folder (a link is followed), and of the open
// folder itself, as modified_nanoseconds gives it.
std::optional<std::int64_t> modified_nanoseconds(const OpenFolder& folder, const std::filesystem::path& name);
std::optional<std::int64_t> modified_nanoseconds(const OpenFolder& folder);

// write_replacing of `bytes` for `target` in an open folder, through `temporary` in it.
std::optional<WriteFailure> write_replacing(const OpenFolder& folder, const std::filesystem::path& target,
                                            const std::filesystem::path& temporary, std::string_view bytes,
                                            WriteFlush flush);

// Removes the plain files `names` from `folder`, reached as list_own_folder reaches it: a name
// that is a link, a folder or anything else stays where it is, and so does everything when
// `folder` is not such a folder.
std::error_code remove_own_files(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names);
std::error_code remove_own_files(const OpenFolder& folder, const std::vector<std::filesystem::path>& names);

// Whether a move or open failed because the system refuses the name itself (Windows: an
// invalid name or path); never on POSIX, where every listed name can be used again.
bool name_refused(const std::error_code& error);

// `name` (UTF-8) as a name that this system takes in a path: on Windows each character no
// path can hold (< > : " | ? * \ /) becomes its full-width form ("＜"), a control character
// its picture ("␁"); elsewhere as it is.
std::string name_for_system(std::string_view name);

struct KeptAside {
    std::filesystem::path destination;  // where the file went, or the last name tried
    std::error_code error;
};

// Moves `file` to name_for(1), name_for(2), ... up to name_for(attempts), the first whose
// move succeeds; a name already taken (std::errc::file_exists) goes on to the next one,
// any other error stops. Nothing is ever replaced.
KeptAside keep_aside(const std::filesystem::path& file, int attempts,
                     const std::function<std::filesystem::path(int attempt)>& name_for);

// Makes the folder `folder` (its parent must be there) unless it is there already, and tells
// whether it is a folder of this user's own that no other user may enter, reached without a
// link as its last step: on POSIX made 0700, owned by this user, no access at all for group
// or others; on Windows made with an access list of its own for the user (and SYSTEM and the
// Administrators), owned by this user, no reparse point, and an access list that lets no other
// user in (see windows/private_folder.h). The errors are list_own_folder's (a link, no folder,
// another user's folder), with std::errc::operation_not_permitted for a folder of this user's
// that others may enter, and the system's own otherwise.
std::error_code make_private_folder(const std::filesystem::path& folder);

// Removes the empty folder at `folder`. Nothing there is fine.
std::error_code remove_folder(const std::filesystem::path& folder);

// The last change of the file or folder at `path` (a link is followed), in nanoseconds since
// 1970 at the file system's own precision; nothing when it cannot be told.
std::optional<std::int64_t> modified_nanoseconds(const std::filesystem::path& path);

// Removes the file or link at `path` (a link is removed, never followed). Nothing there is fine.
std::error_code remove_file(const std::filesystem::path& path);

}  // namespace velmora::platform
