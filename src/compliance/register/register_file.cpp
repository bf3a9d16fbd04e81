#include "compliance/register/register_file.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "compliance/register/json/json.h"
#include "compliance/register/register_json.h"
#include "platform/environment.h"
#include "platform/file_sync.h"
#include "platform/heap.h"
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
    for (;;) {
        if (::mkdir(current.c_str(), 0700) == 0) break;
        const int error = errno;
        if (error != ENOENT) {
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
    if (error) key = data_dir;
    key = key.lexically_normal();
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
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return failure("impossibile mettere da parte il registro non letto", file, os_error_text(errno));
    }
    const std::string stamp = std::to_string(now_unix_seconds());
    std::error_code error;
    for (int n = 1; n <= 100; ++n) {
        const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        const fs::path aside = data_dir / ("state.unreadable-" + stamp + suffix + ".json");
        error = platform::rename_no_replace(file, aside);
        if (!error) return std::nullopt;
        if (error != std::errc::file_exists) break;
    }
    return failure("impossibile mettere da parte il registro non letto", file, os_error_text(error));
}

// Writes all bytes, repeating partial and interrupted writes; the error text, if any.
std::optional<std::string> write_all(int fd, std::string_view bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - written, std::size_t{1} << 30);
        const ssize_t n = ::write(fd, bytes.data() + written, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error_text(errno);
        }
        if (n == 0) return std::string("failed to write whole buffer");
        written += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

// Pieces of the register text handed to the file by save_state: small enough to stay in the
// processor's cache and to cost few fresh pages in a new process.
constexpr std::size_t register_piece_size = std::size_t{256} << 10;

// The steps of write_atomic around `fill`, which writes the content to the open temporary
// file and gives the write error's text, if any.
template <class Fill>
MaybeError write_atomic_by(const fs::path& target, Fill&& fill)
{
    const fs::path temporary = temporary_path(target);

    // Made anew every time: whatever lies at the temporary name (a link planted there included)
    // is removed, never followed.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        return failure("impossibile creare", temporary, os_error_text(errno));
    }
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return failure("impossibile creare", temporary, os_error_text(errno));

    if (const std::optional<std::string> error = fill(fd)) {
        ::close(fd);
        return failure("impossibile scrivere", temporary, *error);
    }
    if (const int error = platform::sync_file(fd)) {
        ::close(fd);
        return failure("impossibile sincronizzare", temporary, os_error_text(error));
    }
    ::close(fd);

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

// The register file's bytes, unchecked. Only a regular file is read: a FIFO, socket or device
// at its place would make the start wait for good, so it counts as unreadable.
Result<platform::WholeFile> read_register_bytes(const fs::path& path)
{
    using R = Result<platform::WholeFile>;
    struct stat st {};
    // A folder keeps the text its read would give; other kinds are not even opened.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return R::fail(S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : std::string(not_regular_file_text));
    }
    platform::WholeFile file = platform::read_whole_regular_file(path);
    switch (file.status) {
    case platform::ReadStatus::ok: return R::ok(std::move(file));
    case platform::ReadStatus::not_regular: return R::fail(std::string(not_regular_file_text));
    default: return R::fail(os_error_text(file.error));
    }
}

}  // namespace

fs::path data_folder()
{
    if (auto base = platform::application_data_folder()) return *base / "eu.quintavo.velmora" / "velmora-eu";
    return platform::temporary_folder() / "velmora-eu";
}

MaybeError ensure_data_folders(const fs::path& data_dir)
{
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
    if (unloaded_registers().count(key) != 0) {
        if (auto error = keep_register_aside(data_dir)) return error;
        unloaded_registers().erase(key);
    }
    return write_atomic_by(register_path(data_dir), [&](int fd) -> std::optional<std::string> {
        // The text goes to the file piece by piece from one buffer kept for the whole run: a
        // buffer as large as the register, made anew at every save, would cost more than the
        // writing itself.
        static std::string buffer;
        // A piece ends after the record that fills it: room for a record's worth more.
        buffer.reserve(register_piece_size * 2);
        std::optional<std::string> error;
        serialize_state_in_pieces(state, buffer, register_piece_size, [&](std::string_view piece) {
            error = write_all(fd, piece);
            return !error;
        });
        return error;
    });
}

fs::path temporary_path(const fs::path& target)
{
    fs::path temporary = target;
    temporary.replace_extension("tmp");
    return temporary;
}

MaybeError write_atomic(const fs::path& target, std::string_view bytes)
{
    return write_atomic_by(target, [bytes](int fd) { return write_all(fd, bytes); });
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
    if (events.size() <= max_events) return;
    events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(max_events));
}

Result<std::string> read_text_file(const fs::path& path)
{
    auto file = read_register_bytes(path);
    if (!file) return Result<std::string>::fail(file.error());
    const std::string_view bytes = file.value().bytes();
    if (!is_valid_utf8(bytes)) return Result<std::string>::fail(std::string(invalid_utf8_text));
    return Result<std::string>::ok(std::string(bytes));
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
    Result<AppState> state = [&] {
        // read_state checks the UTF-8 itself, with the same text: the bytes are looked at once.
        // They are let go as soon as they are read.
        const auto bytes = read_register_bytes(file);
        if (!bytes) return Result<AppState>::fail(bytes.error());
        // The records read take a little more memory than the text they come from.
        const std::size_t size = bytes.value().size;
        const platform::HeapRoom room(size + size / 4);
        return read_state(bytes.value().bytes());
    }();
    if (!state) {
        mark_unloaded(data_dir);
        load.which = RegisterLoadCase::unreadable;
        load.detail = "stato locale non leggibile: " + state.error();
        return load;
    }
    unloaded_registers().erase(folder_key(data_dir));
    load.state = std::move(state).value();
    load.which = RegisterLoadCase::loaded;
    return load;
}

RegisterLoad register_not_read(const fs::path& data_dir)
{
    mark_unloaded(data_dir);
    RegisterLoad load;
    load.state = default_state();
    load.which = RegisterLoadCase::not_read;
    return load;
}

}  // namespace velmora
