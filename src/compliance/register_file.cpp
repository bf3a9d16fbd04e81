/*
 * Keeps the register file in the data folder: it creates the folder tree, reads and parses the
 * file at start-up, and writes it through a synced temporary file renamed over it. A process-wide
 * set of folder keys ties loading to saving: load_register and register_not_read mark a folder
 * whose file was not taken over, and the next save_state moves that file aside before writing,
 * clearing the mark only after the move succeeded.
 */
#include "compliance/register_file.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "compliance/json/json.h"
#include "compliance/register_json.h"
#include "platform/environment.h"
#include "platform/file_sync.h"
#include "platform/os_error.h"
#include "platform/safe_files.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::display_path;
using platform::os_error_text;

namespace {

std::string failure(std::string_view what, const fs::path& path, const std::string& error)
{
    return std::string(what) + " " + display_path(path) + ": " + error;
}

bool is_folder(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates a folder with its missing parents, readable by the user alone. 0 or the errno value.
int make_folder_all(const fs::path& folder)
{
    if (folder.empty()) return 0;
    std::vector<fs::path> missing;
    fs::path current = folder;
    // Walks upward until a mkdir succeeds or hits an existing folder, remembering each level that
    // failed with ENOENT; the second loop then creates those top down. Example: with only a
    // present, a/b/c fails, a/b is made, then a/b/c.
    for (;;) {
        if (::mkdir(current.c_str(), 0700) == 0) break;
        const int error = errno;
        if (error != ENOENT) {
            // Any other error, EEXIST included, counts as success only where a folder stands; a
            // file there fails.
            if (is_folder(current)) break;
            return error;
        }
        missing.push_back(current);
        fs::path parent = current.parent_path();
        if (parent.empty() || parent == current) return error;
        current = std::move(parent);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0) {
            const int error = errno;
            if (!is_folder(*it)) return error;
        }
    }
    return 0;
}

// Data folders whose register file start-up did not take over: the next save keeps the file
// aside instead of replacing it. Everything runs on the one user-interface thread.
std::set<fs::path>& unloaded_registers()
{
    static std::set<fs::path> folders;
    return folders;
}

fs::path folder_key(const fs::path& data_dir)
{
    std::error_code error;
    fs::path key = fs::absolute(data_dir, error);
    // Falls back to the path as given, so the key may then differ from another spelling of that
    // folder.
    if (error) key = data_dir;
    key = key.lexically_normal();
    // Drops a trailing separator: "/x/data/" normalizes with an empty filename and becomes
    // "/x/data"; a bare root has no relative path and stays.
    if (!key.has_filename() && key.has_relative_path()) key = key.parent_path();
    return key;
}

void mark_unloaded(const fs::path& data_dir) { unloaded_registers().insert(folder_key(data_dir)); }

// Moves the register file that was not taken over to "state.unreadable-{unix}.json" (or
// "-{unix}-{n}.json" when that name is taken): nothing is ever replaced on the way.
MaybeError keep_register_aside(const fs::path& data_dir)
{
    const fs::path file = register_path(data_dir);
    struct stat st {};
    // lstat, so a symbolic link at the register name is itself moved, not its target, and no file
    // at all leaves nothing to do.
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return failure("impossibile mettere da parte il registro non letto", file, os_error_text(errno));
    }
    const std::string stamp = std::to_string(now_unix_seconds());
    std::error_code error;
    // Stamp 1000 tries state.unreadable-1000.json, then -1000-2 up to -1000-100; any error other
    // than an existing name stops at once, and after 100 taken names that last error is reported.
    for (int n = 1; n <= 100; ++n) {
        const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        const fs::path aside = data_dir / ("state.unreadable-" + stamp + suffix + ".json");
        error = platform::rename_no_replace(file, aside);
        if (!error) return std::nullopt;
        if (error != std::errc::file_exists) break;
    }
    return failure("impossibile mettere da parte il registro non letto", file, os_error_text(error));
}

}  // namespace

fs::path data_folder()
{
    if (auto base = platform::application_data_folder()) return *base / "eu.quintavo.velmora" / "velmora-eu";
    return platform::temporary_folder() / "velmora-eu";
}

MaybeError ensure_data_folders(const fs::path& data_dir)
{
    // The empty entry is data_dir itself, made first; the first failure stops the rest.
    for (const char* sub : {"", "inbox", "inbox/processed", "inbox/rejected"}) {
        const fs::path folder = *sub == '\0' ? data_dir : data_dir / sub;
        if (const int error = make_folder_all(folder)) return failure("impossibile creare", folder, os_error_text(error));
    }
    return std::nullopt;
}

fs::path register_path(const fs::path& data_dir) { return data_dir / "state.json"; }

MaybeError save_state(const fs::path& data_dir, const AppState& state)
{
    if (auto error = ensure_data_folders(data_dir)) return error;
    const fs::path key = folder_key(data_dir);
    // If moving the unread file aside fails, the save fails too and the mark stays, so nothing is
    // overwritten and the next save tries again.
    if (unloaded_registers().count(key) != 0) {
        if (auto error = keep_register_aside(data_dir)) return error;
        unloaded_registers().erase(key);
    }
    return write_atomic(register_path(data_dir), serialize_state(state));
}

fs::path temporary_path(const fs::path& target)
{
    fs::path temporary = target;
    temporary.replace_extension("tmp");
    return temporary;
}

MaybeError write_atomic(const fs::path& target, std::string_view bytes)
{
    const fs::path temporary = temporary_path(target);

    // Made anew every time: whatever lies at the temporary name (a link planted there included)
    // is removed, never followed.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        return failure("impossibile creare", temporary, os_error_text(errno));
    }
    // O_EXCL with O_NOFOLLOW fails rather than reuse or follow anything created at that name since
    // the unlink; 0666 is narrowed by the process umask.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return failure("impossibile creare", temporary, os_error_text(errno));

    std::size_t written = 0;
    while (written < bytes.size()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - written, std::size_t{1} << 30);
        const ssize_t n = ::write(fd, bytes.data() + written, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return failure("impossibile scrivere", temporary, os_error_text(error));
        }
        // A zero return would loop forever, so it ends the write as a failure.
        if (n == 0) {
            ::close(fd);
            return failure("impossibile scrivere", temporary, "failed to write whole buffer");
        }
        written += static_cast<std::size_t>(n);
    }
    // Syncing before the rename means the register name never points at bytes not yet on disk.
    if (const int error = platform::sync_file(fd)) {
        ::close(fd);
        return failure("impossibile sincronizzare", temporary, os_error_text(error));
    }
    ::close(fd);

    // rename replaces the existing target in one step, so a reader sees the old file or the new
    // one, never a mix.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return failure("impossibile finalizzare", target, os_error_text(errno));
    }
    // The rename itself lives in the folder: flush it too. A file system that cannot flush
    // folders at all says so with EINVAL; the file's own data is on the disk already.
    const fs::path folder = target.parent_path();
    if (const int error = platform::sync_folder(folder); error != 0 && error != EINVAL && error != ENOTSUP) {
        return failure("impossibile sincronizzare", folder.empty() ? fs::path(".") : folder, os_error_text(error));
    }
    return std::nullopt;
}

std::uint64_t unix_seconds_at(std::chrono::system_clock::time_point time)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    // Truncation towards zero keeps (-1, 0) seconds at 0, which is what "0 before 1970" wants.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::uint64_t now_unix_seconds() { return unix_seconds_at(std::chrono::system_clock::now()); }

void trim_events(std::vector<EventRecord>& events)
{
    // Keeps the last max_events by position: with 3 records over the limit, the first 3 go.
    if (events.size() <= max_events) return;
    events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(max_events));
}

Result<std::string> read_text_file(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result<std::string>::fail(os_error_text(errno));
    std::string bytes;
    struct stat st {};
    // The size only reserves room: the loop reads to end of file, so a file that grows, or one
    // that is not regular, is still read whole.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return Result<std::string>::fail(os_error_text(error));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Invalid UTF-8 fails the whole file with invalid_utf8_text, not an OS error.
    if (!is_valid_utf8(bytes)) return Result<std::string>::fail(std::string(invalid_utf8_text));
    return Result<std::string>::ok(std::move(bytes));
}

RegisterLoad load_register(const fs::path& data_dir)
{
    RegisterLoad load;
    load.state = default_state();
    const fs::path file = register_path(data_dir);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        // Not there, or not knowable: the default register, silently; a file that turns out to
        // be there after all is still kept aside by the next save.
        if (errno != ENOENT && errno != ENOTDIR) {
            mark_unloaded(data_dir);
        } else {
            unloaded_registers().erase(folder_key(data_dir));
        }
        load.which = RegisterLoadCase::missing;
        return load;
    }
    auto text = read_text_file(file);
    // Read and parse failures take one path: both report unreadable, their error after the prefix.
    Result<AppState> state = text ? read_state(text.value()) : Result<AppState>::fail(text.error());
    if (!state) {
        mark_unloaded(data_dir);
        load.which = RegisterLoadCase::unreadable;
        load.detail = "stato locale non leggibile: " + state.error();
        return load;
    }
    // Only a file actually read clears the mark, letting later saves replace it.
    unloaded_registers().erase(folder_key(data_dir));
    load.state = std::move(state).value();
    load.which = RegisterLoadCase::loaded;
    return load;
}

RegisterLoad register_not_read(const fs::path& data_dir)
{
    // Nothing is read, so whatever stands at state.json is moved aside by the first save.
    mark_unloaded(data_dir);
    RegisterLoad load;
    load.state = default_state();
    load.which = RegisterLoadCase::not_read;
    return load;
}

}  // namespace velmora
