#include "compliance/register/register_file.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "compliance/register/json/json.h"
#include "compliance/register/register_json.h"
#include "compliance/unicode_text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/helper_thread.h"
#include "platform/os_error.h"

namespace velmora {

namespace fs = std::filesystem;
using platform::display_path;
using platform::os_error_text;

namespace {

std::string failure(std::string_view what, const fs::path& path, const std::string& error)
{
    return std::string(what) + " " + display_path(path) + ": " + error;
}

// Moves the register file that was not taken over to "state.unreadable-{unix}.json" (or
// "-{unix}-{n}.json" when that name is taken): nothing is ever replaced on the way.
MaybeError keep_register_aside(const fs::path& data_dir)
{
    const fs::path file = register_path(data_dir);
    const platform::FileStatus status = platform::file_status(file, false);
    if (status.error) return failure("impossibile mettere da parte il registro non letto", file, os_error_text(status.error));
    if (status.kind == platform::FileKind::missing) return std::nullopt;
    const std::string stamp = std::to_string(now_unix_seconds());
    const platform::KeptAside kept = platform::keep_aside(file, 100, [&](int n) {
        const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        return data_dir / ("state.unreadable-" + stamp + suffix + ".json");
    });
    if (!kept.error) return std::nullopt;
    return failure("impossibile mettere da parte il registro non letto", file, os_error_text(kept.error));
}

// Pieces of the register text handed to the file by save_state: small enough to stay in the
// processor's cache and to cost few fresh pages in a new process.
constexpr std::size_t register_piece_size = std::size_t{256} << 10;

// The steps of write_atomic around `produce`, which hands the content to the file piece by piece.
MaybeError write_atomic_by(const fs::path& target,
                           const std::function<std::error_code(const platform::WritePiece& write)>& produce,
                           platform::WriteFlush flush = platform::WriteFlush::file_and_folder,
                           bool remove_temporary_on_failure = false,
                           platform::ReadOnlyTarget read_only = platform::ReadOnlyTarget::kept,
                           const platform::BeforeReplace& before_replace = {})
{
    const fs::path temporary = temporary_path(target);
    const std::optional<platform::WriteFailure> failed =
        platform::write_replacing(target, temporary, produce, flush, read_only, before_replace);
    if (!failed) return std::nullopt;
    // Unless it could not be made at all (something else lies at its name).
    if (remove_temporary_on_failure && failed->step != platform::WriteStep::create) {
        (void)platform::remove_file(temporary);
    }
    const std::string error = os_error_text(failed->error);
    switch (failed->step) {
    case platform::WriteStep::create: return failure("impossibile creare", temporary, error);
    case platform::WriteStep::write: return failure("impossibile scrivere", temporary, error);
    case platform::WriteStep::flush: return failure("impossibile sincronizzare", temporary, error);
    case platform::WriteStep::replace: return failure("impossibile finalizzare", target, error);
    case platform::WriteStep::flush_folder: break;
    }
    const fs::path folder = target.parent_path();
    return failure("impossibile sincronizzare", folder.empty() ? fs::path(".") : folder, error);
}

// The register file's bytes, unchecked. Only a regular file is read: a FIFO, socket or device
// at its place would make the start wait for good, so it counts as unreadable.
Result<platform::WholeFile> read_register_bytes(const fs::path& path, bool& held)
{
    using R = Result<platform::WholeFile>;
    // A folder keeps the text its read would give; other kinds are not even opened.
    const platform::FileStatus status = platform::file_status(path);
    if (!status.error && status.kind == platform::FileKind::folder) {
        return R::fail(os_error_text(std::make_error_code(std::errc::is_a_directory)));
    }
    if (!status.error && status.kind == platform::FileKind::other) return R::fail(std::string(not_regular_file_text));
    platform::WholeFile file = platform::read_whole_regular_file(path);
    switch (file.status) {
    case platform::ReadStatus::ok: return R::ok(std::move(file));
    case platform::ReadStatus::not_regular: return R::fail(std::string(not_regular_file_text));
    default:
        held = platform::held_by_another_program(file.error);
        return R::fail(os_error_text(file.error));
    }
}

}  // namespace

fs::path data_folder()
{
    if (auto base = platform::application_data_folder()) return *base / "eu.quintavo.velmora" / "velmora-eu";
    return platform::temporary_folder() / "velmora-eu";
}

Result<fs::path> startup_data_folder()
{
    using R = Result<fs::path>;
    if (auto base = platform::application_data_folder()) return R::ok(*base / "eu.quintavo.velmora" / "velmora-eu");
    const fs::path folder = platform::temporary_folder() / "velmora-eu";
    const std::error_code error = platform::make_private_folder(folder);
    if (!error) return R::ok(folder);
    // Exactly the platform's own verdicts: a Windows error code must not pass for an errno value.
    const auto is = [&error](std::errc verdict) { return error == std::make_error_code(verdict); };
    std::string why;
    if (is(std::errc::too_many_symbolic_link_levels)) {
        why = "è un collegamento";
    } else if (is(std::errc::not_a_directory)) {
        why = "non è una cartella";
    } else if (is(std::errc::permission_denied)) {
        why = "è una cartella di un altro utente";
    } else if (is(std::errc::operation_not_permitted)) {
        why = "è una cartella che anche altri utenti possono aprire";
    } else {
        why = "non è utilizzabile: " + os_error_text(error);
    }
    return R::fail("nessuna cartella privata in cui salvare il registro: la cartella dei dati delle applicazioni "
                   "non è impostata e " + display_path(folder) + " " + why);
}

MaybeError make_folder(const fs::path& folder)
{
    if (const std::error_code error = platform::make_folders(folder)) {
        return failure("impossibile creare", folder, os_error_text(error));
    }
    return std::nullopt;
}

MaybeError ensure_data_folders(const fs::path& data_dir)
{
    // Joined one name at a time, so that a path in a message has the system's separators only.
    const fs::path inbox = data_dir / "inbox";
    for (const fs::path& folder : {data_dir, inbox, inbox / "processed", inbox / "rejected"}) {
        if (auto error = make_folder(folder)) return error;
    }
    return std::nullopt;
}

fs::path register_path(const fs::path& data_dir) { return data_dir / "state.json"; }

namespace {

// Filled pieces of the register text on their way from the thread that makes them to the one
// that writes them, and the empty buffers on their way back.
class PieceRing {
public:
    struct Piece {
        std::string buffer;
        std::size_t length = 0;
    };

    explicit PieceRing(std::vector<std::string> empty) : empty_(std::move(empty)) {}

    // The making side: takes the filled `buffer` and gives an empty one in its place, once
    // there is one; false once the writing side has stopped.
    bool hand_over(std::string& buffer, std::size_t length)
    {
        std::unique_lock lock(mutex_);
        emptied_.wait(lock, [this] { return !empty_.empty() || stopped_; });
        if (stopped_) return false;
        filled_.push_back({std::move(buffer), length});
        buffer = std::move(empty_.back());
        empty_.pop_back();
        changed_.notify_one();
        return true;
    }
    void finish()
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_one();
    }

    // The writing side: the next filled piece in order, or nothing once all are through.
    std::optional<Piece> next()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !filled_.empty() || finished_; });
        if (filled_.empty()) return std::nullopt;
        Piece piece = std::move(filled_.front());
        filled_.pop_front();
        return piece;
    }
    void give_back(std::string buffer)
    {
        const std::lock_guard lock(mutex_);
        empty_.push_back(std::move(buffer));
        emptied_.notify_one();
    }
    // Nothing more is taken: the making side finishes without handing over.
    void stop()
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        emptied_.notify_one();
    }

    std::vector<std::string> take_empty() { return std::move(empty_); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable emptied_;
    std::deque<Piece> filled_;
    std::vector<std::string> empty_;
    bool stopped_ = false;
    bool finished_ = false;
};

// Buffers in the ring: one being made, one being written, the rest waiting on either side.
constexpr std::size_t register_piece_buffers = 4;

// The register written into data folders that are there already. The text is made on a thread
// of its own while this one writes the pieces made before: the disk and the file system work
// on one piece while the next is being made. A register marked read-only (a copy from a CD,
// a file restored from a backup) is replaced all the same: it is ours to keep up to date.
MaybeError write_register(const fs::path& target, const AppState& state,
                          const platform::BeforeReplace& before_replace = {})
{
    return write_atomic_by(target, [&](const platform::WritePiece& write) {
        // The buffers are kept for the whole run: buffers as large as the register, made anew
        // at every save, would cost more than the writing itself. A piece ends after the
        // record that fills it: room for a record's worth more.
        // Made up again should a failed save have lost them on the way.
        static std::vector<std::string> buffers;
        buffers.resize(register_piece_buffers);
        for (std::string& buffer : buffers) buffer.reserve(register_piece_size * 2);
        std::string making = std::move(buffers.back());
        buffers.pop_back();
        PieceRing ring(std::move(buffers));

        std::exception_ptr failed;
        std::error_code error;
        // The text made into the pieces `sink` takes; a failure is kept for after the writing.
        const auto serialize = [&](const RegisterBufferSink& sink) {
            try {
                serialize_state_in_buffers(state, making, register_piece_size, sink);
            } catch (...) {
                failed = std::current_exception();
            }
        };
        auto make = [&] {
            serialize([&ring](std::string& buffer, std::size_t length) { return ring.hand_over(buffer, length); });
            ring.finish();
        };
        if (std::optional<platform::HelperThread> maker = platform::start_helper_thread(make)) {
            while (std::optional<PieceRing::Piece> piece = ring.next()) {
                if (!error) {
                    error = write(std::string_view(piece->buffer.data(), piece->length));
                    if (error) ring.stop();
                }
                ring.give_back(std::move(piece->buffer));
            }
            maker->join();
        } else {
            // No thread to be had: each piece is written here as soon as it is made.
            serialize([&](std::string& buffer, std::size_t length) {
                error = write(std::string_view(buffer.data(), length));
                return !error;
            });
        }
        buffers = ring.take_empty();
        buffers.push_back(std::move(making));
        if (failed) std::rethrow_exception(failed);
        return error;
    }, platform::WriteFlush::file_and_folder, false, platform::ReadOnlyTarget::replaced, before_replace);
}

// Whether this copy may write into the data folder now on disk: the folder renamed aside
// and another put in its place, or a folder made since a start that could not make it, is
// taken first, and a register of another copy is never written over nor set aside.
MaybeError folder_still_held(Session& session)
{
    if (!session.folder_lock) return std::nullopt;
    switch (session.folder_lock->follow()) {
    case platform::InstanceLock::State::held: return std::nullopt;
    case platform::InstanceLock::State::busy:
        return failure("impossibile salvare", register_path(session.data_dir),
                       "la cartella dati è ora aperta da un'altra copia di Velmora EU");
    case platform::InstanceLock::State::unavailable: break;
    }
    return folder_lock_failure(session.data_dir, session.folder_lock->error());
}

// What the file at the session's register file was found to be right before its replace.
enum class Found { as_seen, written_since, gone };

// Moves this copy's register, written whole at `temporary`, to a name that replaces nothing:
// "state.json" itself when the file read there is gone, else "state.conflict-{unix}.json" (or
// "-{unix}-{n}.json" when that name is taken). Where it went, or the failure.
Result<fs::path> move_register_beside(const fs::path& data_dir, const fs::path& temporary, Found found)
{
    using R = Result<fs::path>;
    const std::string stamp = std::to_string(now_unix_seconds());
    const int first = found == Found::gone ? 0 : 1;
    const platform::KeptAside kept = platform::keep_aside(temporary, 100, [&](int n) {
        const int conflict = n - 1 + first;
        if (conflict == 0) return register_path(data_dir);
        const std::string suffix = conflict == 1 ? "" : "-" + std::to_string(conflict);
        return data_dir / ("state.conflict-" + stamp + suffix + ".json");
    });
    if (kept.error) return R::fail(failure("impossibile finalizzare", kept.destination, os_error_text(kept.error)));
    if (const std::error_code error = platform::flush_folder(data_dir)) {
        return R::fail(failure("impossibile sincronizzare", data_dir, os_error_text(error)));
    }
    return R::ok(kept.destination);
}

MaybeError write_session_register(Session& session, const AppState& state)
{
    if (auto refused = folder_still_held(session)) return refused;
    RegisterSeen& seen = session.register_seen;
    if (session.keep_register_aside) {
        if (auto error = keep_register_aside(session.data_dir)) return error;
        session.keep_register_aside = false;
        // Whatever was there has gone aside: nothing stands at "state.json" to be kept.
        seen = {true, std::nullopt, {}};
    }
    const fs::path target = session_register_file(session);
    const fs::path temporary = temporary_path(target);
    // Asked right before the replace, when the new register is whole on the disk: the file
    // there is still the one last read or written, or nothing when there was nothing.
    Found found = Found::as_seen;
    std::optional<platform::FileIdentity> written;
    const auto check = [&]() -> std::error_code {
        std::error_code error;
        if (seen.known) {
            const std::optional<platform::FileIdentity> now = platform::file_identity(target, error);
            if (error) return error;
            if (!platform::same_version(now, seen.file)) {
                found = now ? Found::written_since : Found::gone;
                return std::make_error_code(std::errc::operation_canceled);
            }
        }
        written = platform::file_identity(temporary, error);
        if (!written && !error) error = std::make_error_code(std::errc::no_such_file_or_directory);
        return error;
    };
    MaybeError error = write_register(target, state, check);
    if (found == Found::as_seen) {
        if (error) return error;
        seen.known = true;
        seen.file = written;
        return std::nullopt;
    }
    // Not the file this copy knows: it stays, and this copy's register goes beside it.
    std::error_code look;
    written = platform::file_identity(temporary, look);
    if (!written) {
        if (!look) look = std::make_error_code(std::errc::no_such_file_or_directory);
        return failure("impossibile finalizzare", target, os_error_text(look));
    }
    Result<fs::path> moved = move_register_beside(session.data_dir, temporary, found);
    if (!moved) return moved.error();
    seen.known = true;
    seen.file = written;
    seen.apart = moved.value() == register_path(session.data_dir) ? fs::path() : moved.value();
    return std::nullopt;
}

}  // namespace

MaybeError save_state(const fs::path& data_dir, const AppState& state)
{
    if (auto error = ensure_data_folders(data_dir)) return error;
    return write_register(register_path(data_dir), state);
}

namespace {

// A session's save, remembered until the next one: the register is unsaved from a failure on.
MaybeError remember_save(Session& session, MaybeError error)
{
    if (!error) {
        session.unsaved.reset();
        return error;
    }
    if (!session.unsaved) session.unsaved.emplace();
    session.unsaved->why = *error;
    return error;
}

}  // namespace

MaybeError save_state(Session& session, const AppState& state)
{
    MaybeError error = ensure_data_folders(session.data_dir);
    if (!error) error = write_session_register(session, state);
    return remember_save(session, std::move(error));
}

MaybeError save_state(Session& session) { return save_state(session, session.state); }

MaybeError save_state_in_made_folders(Session& session)
{
    return remember_save(session, write_session_register(session, session.state));
}

fs::path session_register_file(const Session& session)
{
    return session.register_seen.apart.empty() ? register_path(session.data_dir) : session.register_seen.apart;
}

std::string saved_news(const Session& session, std::string news)
{
    if (session.register_seen.apart.empty()) return news;
    return news + " ATTENZIONE: il registro " + display_path(register_path(session.data_dir)) +
           " è stato scritto da un'altra copia di Velmora EU o da un altro programma mentre questa copia era aperta; "
           "resta com'è, e le registrazioni di questa copia sono salvate in " +
           display_path(session.register_seen.apart) + ".";
}

std::string unsaved_news(const Session& session, std::string news)
{
    if (!session.unsaved) return news;
    return full_stop(std::move(news)) + " ATTENZIONE: il registro non è salvato: " +
           full_stop(one_line(session.unsaved->why));
}

std::string folder_lock_failure(const fs::path& data_dir, std::string_view error)
{
    return failure("impossibile prendere il blocco di una sola copia di Velmora EU per la cartella dati", data_dir,
                   std::string(error));
}

fs::path temporary_path(const fs::path& target)
{
    fs::path temporary = target;
    temporary.replace_extension("tmp");
    return temporary;
}

MaybeError write_atomic(const fs::path& target, std::string_view bytes)
{
    return write_atomic_by(target, [bytes](const platform::WritePiece& write) { return write(bytes); });
}

MaybeError write_atomic_unflushed(const fs::path& target, std::string_view bytes)
{
    // Such a file can be written again from what it is made of: the temporary file of a failed
    // write is of no use and goes.
    return write_atomic_by(
        target, [bytes](const platform::WritePiece& write) { return write(bytes); }, platform::WriteFlush::none,
        true);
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
    bool held = false;
    auto file = read_register_bytes(path, held);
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
    const platform::FileStatus status = platform::file_status(file);
    if (status.kind == platform::FileKind::missing) {
        // Not there, or not knowable: the default register, silently; a file that turns out to
        // be there after all is still kept aside by the next save.
        load.keep_file_aside = static_cast<bool>(status.error);
        load.seen.known = !status.error;
        load.which = RegisterLoadCase::missing;
        return load;
    }
    bool held = false;
    Result<AppState> state = [&] {
        // read_state checks the UTF-8 itself, with the same text: the bytes are looked at once.
        // They are let go as soon as they are read.
        auto bytes = read_register_bytes(file, held);
        if (!bytes) return Result<AppState>::fail(bytes.error());
        // The records read take a little more memory than the text they come from.
        platform::WholeFile& whole = bytes.value();
        load.seen.file = whole.identity;
        const platform::HeapRoom room(whole.size + whole.size / 4);
        // The text read goes as the records grow, so the two never take their whole room at once.
        return read_state(whole.bytes(), [&whole](std::size_t offset) { whole.buffer.release_before(offset); });
    }();
    if (held) {
        load.which = RegisterLoadCase::held;
        load.detail = "il registro " + display_path(file) + " è aperto da un altro programma: " + state.error() +
                      ". Chiudi l'altro programma e riavvia Velmora EU.";
        return load;
    }
    if (!state) {
        load.keep_file_aside = true;
        load.which = RegisterLoadCase::unreadable;
        load.detail = "stato locale non leggibile: " + state.error();
        return load;
    }
    load.state = std::move(state).value();
    load.which = RegisterLoadCase::loaded;
    load.seen.known = true;
    return load;
}

RegisterLoad register_not_read()
{
    RegisterLoad load;
    load.keep_file_aside = true;
    load.state = default_state();
    load.which = RegisterLoadCase::not_read;
    return load;
}

}  // namespace velmora
