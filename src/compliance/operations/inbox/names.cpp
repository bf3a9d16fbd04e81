/*
 * Helpers shared by the poll steps: they turn an inbox file's name into the text its records carry
 * and into its claim key, tell whether anything lies at a name, and build the Italian failure
 * messages for reads, moves and flushes. write_whole writes through a temporary file and maps the
 * failed write step to its message. inbox_files lists the inbox, keeps the ".json" entries and
 * sorts them with in_name_order.
 */
#include "compliance/operations/inbox/names.h"

#include "platform/files.h"
#include "platform/safe_files.h"

namespace velmora::inbox_detail {

namespace fs = std::filesystem;

// The name is turned into UTF-8 lossily, so a name whose bytes are not valid UTF-8 still yields
// text for the records.
std::string source_name(const fs::path& file) { return platform::lossy_utf8(platform::path_utf8(file.filename())); }

std::string claim_key(std::string_view source) { return platform::name_for_system(source); }

fs::path reason_file_of(fs::path moved_file) { return moved_file.replace_extension("reason.txt"); }

// Anything that is not missing counts, so a link or a plain file where a folder is expected counts
// as something.
bool something_at(const fs::path& path) { return platform::file_status(path, false).kind != platform::FileKind::missing; }

bool something_at(const platform::OpenFolder& folder, const fs::path& name)
{
    return platform::file_status(folder, name).kind != platform::FileKind::missing;
}

bool gone(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

std::string unreadable(const fs::path& file, std::string_view why)
{
    return "impossibile leggere " + platform::display_path(file) + ": " + std::string(why);
}

// Only a missing entry or a folder not owned by another user gives no message. A link, another
// user's folder and every other kind give one.
MaybeError not_own_folder(const fs::path& folder)
{
    const platform::FileStatus status = platform::file_status(folder, false);
    std::string why;
    switch (status.kind) {
    case platform::FileKind::missing: return std::nullopt;
    case platform::FileKind::folder:
        if (!status.owned_by_another_user) return std::nullopt;
        why = "è una cartella di un altro utente";
        break;
    case platform::FileKind::link: why = "è un collegamento"; break;
    default: why = "non è una cartella";
    }
    return "impossibile usare " + platform::display_path(folder) + ": " + why;
}

// Only these three errors can come from something other than an own folder lying there. When the
// status then shows an own folder or nothing at all, the generic unreadable text is used.
std::string folder_refused(const fs::path& folder, const std::error_code& error)
{
    if (error == std::errc::too_many_symbolic_link_levels || error == std::errc::not_a_directory ||
        error == std::errc::permission_denied) {
        if (MaybeError refused = not_own_folder(folder)) return std::move(*refused);
    }
    return unreadable(folder, platform::os_error_text(error));
}

MaybeError write_whole(const platform::OpenFolder& folder, const fs::path& name, std::string_view bytes, bool flushed)
{
    // replace_extension swaps only the last extension: "7.reason.txt" becomes "7.reason.tmp".
    const fs::path temporary = fs::path(name).replace_extension("tmp");
    const std::optional<platform::WriteFailure> failed = platform::write_replacing(
        folder, name, temporary, bytes, flushed ? platform::WriteFlush::file_and_folder : platform::WriteFlush::none);
    if (!failed) return std::nullopt;
    // A file that can be written again from what it is made of leaves no temporary file.
    if (!flushed && failed->step != platform::WriteStep::create) (void)platform::remove_own_files(folder, {temporary});
    const auto failure = [&](std::string_view what, const fs::path& path) {
        return std::string(what) + " " + platform::display_path(path) + ": " + platform::os_error_text(failed->error);
    };
    switch (failed->step) {
    case platform::WriteStep::create: return failure("impossibile creare", folder.path() / temporary);
    case platform::WriteStep::write: return failure("impossibile scrivere", folder.path() / temporary);
    case platform::WriteStep::flush: return failure("impossibile sincronizzare", folder.path() / temporary);
    case platform::WriteStep::replace: return failure("impossibile finalizzare", folder.path() / name);
    // A failed folder flush leaves the switch and is reported against the folder rather than the
    // file.
    case platform::WriteStep::flush_folder: break;
    }
    return flush_failure(folder.path(), failed->error);
}

std::string move_failure(const fs::path& from, const fs::path& to, const std::error_code& error)
{
    return "impossibile archiviare " + platform::display_path(from) + " in " + platform::display_path(to) + ": " +
           platform::os_error_text(error);
}

std::string flush_failure(const fs::path& folder, const std::error_code& error)
{
    return "impossibile sincronizzare " + platform::display_path(folder) + ": " + platform::os_error_text(error);
}

bool has_json_extension(const fs::path& name)
{
    // The comparison is made on native strings, so no conversion is made per name, and it is
    // case-sensitive: "x.JSON" is not taken. The size check rejects ".json" alone (5 characters,
    // not more than 5) and accepts "x.json" (6).
    static const fs::path::string_type extension = fs::path(".json").native();
    const fs::path::string_type& text = name.native();
    return text.size() > extension.size() && text.compare(text.size() - extension.size(), extension.size(), extension) == 0;
}

Result<std::vector<platform::FolderEntry>> inbox_files(const platform::OpenFolder& inbox)
{
    using Entries = Result<std::vector<platform::FolderEntry>>;
    std::vector<platform::FolderEntry> entries;
    // A failed listing yields one message naming the inbox path.
    if (const std::error_code error = platform::list_folder(inbox, entries)) {
        return Entries::fail(unreadable(inbox.path(), platform::os_error_text(error)));
    }
    // The filter looks at usable_name, the same name that in_name_order sorts by.
    return Entries::ok(
        in_name_order(entries, [](const platform::FolderEntry& entry) { return has_json_extension(entry.usable_name); }));
}

}  // namespace velmora::inbox_detail
