#include "compliance/register/register_file.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <random>

#include "compliance/register/json/json.h"
#include "compliance/register/record_digest.h"
#include "compliance/register/register_json.h"
#include "compliance/register/register_io.h"
#include "compliance/register/register_merge.h"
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
using namespace register_io;

namespace {

std::string failure(std::string_view what, const fs::path& path, const std::string& error)
{
    return std::string(what) + " " + display_path(path) + ": " + error;
}

// Moves `file` to "state.unreadable-{unix}.json" in the data folder (or "-{unix}-{n}.json" when
// that name is taken): nothing is ever replaced on the way.
platform::KeptAside move_to_unreadable_name(const fs::path& data_dir, const fs::path& file)
{
    const std::string stamp = std::to_string(now_unix_seconds());
    return platform::keep_aside(file, 100, [&](int n) {
        const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        return data_dir / ("state.unreadable-" + stamp + suffix + ".json");
    });
}

// Moves the register file that was not taken over aside (move_to_unreadable_name).
MaybeError keep_register_aside(const fs::path& data_dir)
{
    const fs::path file = register_path(data_dir);
    const platform::FileStatus status = platform::file_status(file, false);
    if (status.error) return failure("impossibile mettere da parte il registro non letto", file, os_error_text(status.error));
    if (status.kind == platform::FileKind::missing) return std::nullopt;
    const platform::KeptAside kept = move_to_unreadable_name(data_dir, file);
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
                           platform::ReadOnlyTarget read_only = platform::ReadOnlyTarget::kept)
{
    const fs::path temporary = temporary_path(target);
    const std::optional<platform::WriteFailure> failed =
        platform::write_replacing(target, temporary, produce, flush, read_only);
    if (!failed) return std::nullopt;
    // Unless it could not be made at all (something else lies at its name).
    if (remove_temporary_on_failure && failed->step != platform::WriteStep::create) {
        (void)platform::remove_file(temporary);
    }
    return write_failure_text(*failed, target, temporary);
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

// The register written into data folders that are there already, over whatever is there. A
// register marked read-only (a copy from a CD, a file restored from a backup) is replaced all
// the same: it is ours to keep up to date.
MaybeError write_register(const fs::path& target, const AppState& state)
{
    return write_atomic_by(
        target, [&](const platform::WritePiece& write) { return produce_register(state, write); },
        platform::WriteFlush::file_and_folder, false, platform::ReadOnlyTarget::replaced);
}

}  // namespace

namespace register_io {

std::string write_failure_text(const platform::WriteFailure& failed, const fs::path& target, const fs::path& temporary)
{
    const std::string error = os_error_text(failed.error);
    switch (failed.step) {
    case platform::WriteStep::create: return failure("impossibile creare", temporary, error);
    case platform::WriteStep::write: return failure("impossibile scrivere", temporary, error);
    case platform::WriteStep::flush: return failure("impossibile sincronizzare", temporary, error);
    case platform::WriteStep::replace: return failure("impossibile finalizzare", target, error);
    case platform::WriteStep::flush_folder: break;
    }
    const fs::path folder = target.parent_path();
    return failure("impossibile sincronizzare", folder.empty() ? fs::path(".") : folder, error);
}

fs::path new_temporary_name(const fs::path& data_dir)
{
    static std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(),
                           static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    static std::mutex mutex;
    std::uint64_t value = 0;
    {
        const std::lock_guard lock(mutex);
        value = random();
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return data_dir / ("state." + std::string(hex) + ".tmp");
}

FoundRegister read_found_register(const fs::path& file)
{
    FoundRegister found;
    const platform::FileStatus status = platform::file_status(file, false);
    if (!status.error && status.kind == platform::FileKind::missing) return found;
    auto bytes = read_register_bytes(file, found.held);
    if (!bytes) {
        found.kind = status.kind == platform::FileKind::missing ? FoundRegister::Kind::missing : FoundRegister::Kind::unreadable;
        found.error = bytes.error();
        return found;
    }
    Result<AppState> state = read_state(bytes.value().bytes());
    if (!state) {
        found.kind = FoundRegister::Kind::unreadable;
        found.error = state.error();
        return found;
    }
    found.kind = FoundRegister::Kind::read;
    found.state = std::move(state).value();
    found.identity = bytes.value().identity;
    found.content = bytes_digest(bytes.value().bytes());
    return found;
}

Result<fs::path> set_unreadable_aside(const fs::path& data_dir, const fs::path& file)
{
    const platform::KeptAside kept = move_to_unreadable_name(data_dir, file);
    if (kept.error == std::errc::no_such_file_or_directory) return Result<fs::path>::ok(fs::path());
    if (kept.error) {
        return Result<fs::path>::fail(
            failure("impossibile mettere da parte il registro non leggibile", file, os_error_text(kept.error)));
    }
    return Result<fs::path>::ok(kept.destination);
}

// The text is made on a thread of its own while this one writes the pieces made before: the
// disk and the file system work on one piece while the next is being made.
std::error_code produce_register(const AppState& state, const platform::WritePiece& write)
{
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
}

}  // namespace register_io

namespace {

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

// How often a save merges what it found and tries again before it gives up: each time another
// copy or program wrote the register in the moment between.
constexpr int save_rounds = 20;

// One save of the session's register, with the merges it needs on the way.
class SessionSave {
public:
    SessionSave(Session& session, const fs::path& target) : session_(session), seen_(session.register_seen), target_(target) {}

    MaybeError run();

private:
    const AppState& writing() const { return merged_ ? *merged_ : session_.state; }
    // Whether the merge changed the register this save writes.
    bool merge(const AppState& theirs);
    // Takes in the register file at `file` (one held or moved out of "state.json"): merged
    // when it reads, set aside when it does not, nothing when it is gone. `changed`: whether
    // that changed the register this save writes.
    MaybeError take_in(const fs::path& file, bool* changed = nullptr);
    // The unreadable file `found` at `file` set aside (a held one fails the save instead).
    MaybeError set_aside(const FoundRegister& found, const fs::path& file);
    // What "state.json" now holds, looked at to be merged and replaced next.
    MaybeError look_at_target(platform::ExpectedTarget& expected);
    MaybeError finish(const platform::FileIdentity& written);
    // The register written over whatever stands at "state.json".
    MaybeError replace_as_it_stands();
    // After a failure: what the next save must know of this one.
    void keep_held()
    {
        seen_.held = held_;
        // A file this save put in place that holds the session's register as it stands is the
        // one the next save replaces; one that holds a merge the session never took is merged.
        if (placed_session_register_) {
            seen_.known = true;
            seen_.file = *placed_session_register_;
            seen_.settings = session_.state.settings;
        }
    }

    Session& session_;
    RegisterSeen& seen_;
    fs::path target_;
    std::optional<AppState> merged_;
    std::size_t added_ = 0;
    std::vector<fs::path> held_;       // files to take in, removed once the save is whole
    std::vector<fs::path> set_aside_;  // unreadable files set aside on the way
    // The file this save last put at "state.json", when it holds the session's register as it
    // stands (nothing merged into it).
    std::optional<platform::FileIdentity> placed_session_register_;
};

bool SessionSave::merge(const AppState& theirs)
{
    RegisterMerge merge = merge_registers(writing(), theirs, seen_.settings);
    added_ += merge.theirs_added;
    if (!merge.mine_changed) return false;
    merged_ = std::move(merge.merged);
    return true;
}

MaybeError SessionSave::set_aside(const FoundRegister& found, const fs::path& file)
{
    if (found.held) return failure("impossibile salvare", target_, found.error);
    Result<fs::path> aside = set_unreadable_aside(session_.data_dir, file);
    if (!aside) return aside.error();
    if (!aside.value().empty()) set_aside_.push_back(aside.value());
    return std::nullopt;
}

MaybeError SessionSave::take_in(const fs::path& file, bool* changed)
{
    FoundRegister found = read_found_register(file);
    switch (found.kind) {
    case FoundRegister::Kind::missing: return std::nullopt;
    case FoundRegister::Kind::read: {
        const bool merged = merge(found.state);
        if (changed != nullptr) *changed = merged;
        return std::nullopt;
    }
    case FoundRegister::Kind::unreadable: break;
    }
    return set_aside(found, file);
}

MaybeError SessionSave::look_at_target(platform::ExpectedTarget& expected)
{
    FoundRegister found = read_found_register(target_);
    switch (found.kind) {
    case FoundRegister::Kind::missing: expected = {true, {}}; return std::nullopt;
    case FoundRegister::Kind::read:
        merge(found.state);
        expected = {false, found.identity};
        return std::nullopt;
    case FoundRegister::Kind::unreadable: break;
    }
    if (auto error = set_aside(found, target_)) return error;
    expected = {true, {}};
    return std::nullopt;
}

MaybeError SessionSave::finish(const platform::FileIdentity& written)
{
    for (const fs::path& file : held_) (void)platform::remove_file(file);
    held_.clear();
    seen_.held.clear();
    if (merged_) session_.state = std::move(*merged_);
    merged_.reset();
    seen_.known = true;
    seen_.file = written;
    seen_.settings = session_.state.settings;
    // Where the system gives no number, the content tells the file: its digest, made here
    // only then.
    seen_.content = written.numbered() ? 0 : bytes_digest(serialize_state(session_.state));
    if (added_ > 0) {
        seen_.news = added_ == 1 ? "Aggiunta al registro 1 registrazione scritta"
                                 : "Aggiunte al registro " + std::to_string(added_) + " registrazioni scritte";
        seen_.news += " da un'altra copia di Velmora EU o da un altro programma.";
    }
    for (const fs::path& aside : set_aside_) {
        if (!seen_.news.empty()) seen_.news += " ";
        seen_.news += "ATTENZIONE: un registro non leggibile scritto in " + display_path(target_) +
                      " da un altro programma è messo da parte in " + display_path(aside) + ".";
    }
    return std::nullopt;
}

MaybeError SessionSave::replace_as_it_stands()
{
    const fs::path temporary = new_temporary_name(session_.data_dir);
    const std::optional<platform::WriteFailure> failed = platform::write_replacing(
        target_, temporary, [this](const platform::WritePiece& piece) { return produce_register(writing(), piece); },
        platform::WriteFlush::file_and_folder, platform::ReadOnlyTarget::replaced);
    if (failed) {
        if (failed->step != platform::WriteStep::create) (void)platform::remove_file(temporary);
        keep_held();
        return write_failure_text(*failed, target_, temporary);
    }
    std::error_code look;
    return finish(platform::file_identity(target_, look).value_or(platform::FileIdentity{}));
}

MaybeError SessionSave::run()
{
    held_ = seen_.held;
    for (const fs::path& file : seen_.held) {
        if (auto error = take_in(file)) return error;
    }
    // Nothing looked at yet: whatever stands there is replaced, unchecked.
    if (!seen_.known) return replace_as_it_stands();
    platform::ExpectedTarget expected{true, {}};
    if (seen_.file) expected = {false, *seen_.file};
    // A file the system gives no number: its content tells whether it is the one this copy
    // last read or wrote. One that reads as the same is replaced as it stands; another is
    // merged first. Between that look and the replace nothing is checked.
    bool by_content = !expected.nothing && !expected.file.numbered();
    for (int round = 0; round < save_rounds; ++round) {
        if (by_content) {
            FoundRegister found = read_found_register(target_);
            if (found.kind == FoundRegister::Kind::read) {
                if (found.content != seen_.content) merge(found.state);
                return replace_as_it_stands();
            }
            if (found.kind == FoundRegister::Kind::unreadable) {
                if (auto error = look_at_target(expected)) return error;
            }
            expected = {true, {}};
            by_content = false;
        }
        fs::path temporary;
        platform::CheckedWrite write;
        // A name taken already (by chance another save's) gives way to the next one.
        for (int attempt = 0; attempt < 8; ++attempt) {
            temporary = new_temporary_name(session_.data_dir);
            write = platform::write_replacing(
                target_, temporary, new_temporary_name(session_.data_dir),
                [this](const platform::WritePiece& piece) { return produce_register(writing(), piece); }, expected);
            if (!write.failure || write.failure->step != platform::WriteStep::create ||
                write.failure->error != std::errc::file_exists) {
                break;
            }
        }
        if (!write.displaced.empty()) held_.push_back(write.displaced);
        if (write.written) {
            placed_session_register_.reset();
            if (!merged_) placed_session_register_ = write.written;
        }
        if (write.failure) {
            keep_held();
            return write_failure_text(*write.failure, target_, temporary);
        }
        if (write.written && write.found_expected) return finish(*write.written);
        if (write.written) {
            // In place, but what it took the place of was another's: that one is merged and the
            // merge written over this one. When it adds nothing (its records are all here, or it
            // could not be read and went aside), the file in place holds everything already.
            bool changed = false;
            if (auto error = take_in(write.displaced, &changed)) {
                keep_held();
                return error;
            }
            if (!changed) return finish(*write.written);
            expected = {false, *write.written};
            continue;
        }
        // Another file at "state.json" (or none where one was): merged, and replaced next.
        if (!write.displaced.empty()) {
            if (auto error = take_in(write.displaced)) {
                keep_held();
                return error;
            }
        }
        if (auto error = look_at_target(expected)) {
            keep_held();
            return error;
        }
        by_content = !expected.nothing && !expected.file.numbered();
    }
    keep_held();
    return failure("impossibile salvare", target_,
                   "un'altra copia di Velmora EU o un altro programma lo ha riscritto a ogni tentativo");
}

MaybeError write_session_register(Session& session)
{
    RegisterSeen& seen = session.register_seen;
    seen.news.clear();
    if (auto refused = folder_still_held(session)) return refused;
    if (session.keep_register_aside) {
        if (auto error = keep_register_aside(session.data_dir)) return error;
        session.keep_register_aside = false;
        // Whatever was there has gone aside: nothing stands at "state.json" to be kept.
        seen.known = true;
        seen.file.reset();
    }
    return SessionSave(session, register_path(session.data_dir)).run();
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
    if (&state != &session.state) session.state = state;
    return save_state(session);
}

MaybeError save_state(Session& session)
{
    MaybeError error = ensure_data_folders(session.data_dir);
    if (!error) error = write_session_register(session);
    return remember_save(session, std::move(error));
}

MaybeError save_state_in_made_folders(Session& session)
{
    return remember_save(session, write_session_register(session));
}

std::string saved_news(const Session& session, std::string news)
{
    const std::string& more = session.register_seen.news;
    if (more.empty()) return news;
    return news.empty() ? more : news + " " + more;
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
        if (!whole.identity.numbered()) load.seen.content = bytes_digest(whole.bytes());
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
    load.seen.settings = load.state.settings;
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
