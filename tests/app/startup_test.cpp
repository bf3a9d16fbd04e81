// Start-up without a display: data folders, register load, Session, the one-copy lock and
// the save at exit of changes that never reached the register file.

#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "platform/os_error.h"
#include "platform/posix/instance_lock_probe.h"
#include "support/another_user.h"
#include "support/fake_programs.h"
#include "support/sample_registers.h"
#include "support/write_step_probe.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using velmora::testing::AnotherUser;
using velmora::testing::read_file;
using velmora::testing::register_with_events;
using velmora::testing::TempDir;
using velmora::testing::write_file;

using testing::names_in;

// Gives the file's inode number, or 0 when stat fails; tests compare it before and after a step,
// since a file replaced at the same path, even with equal bytes, normally carries a different
// inode.
ino_t inode_of(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each test gets a fresh temporary folder, with the data folder two levels below it so a test can
// block or replace the data folder's parent; file is the register inside the data folder.
class Startup_ : public ::testing::Test {
protected:
    TempDir temp;
    // Declared after temp and before file because members are initialised in declaration order,
    // and each of these paths is built from the one above it.
    fs::path data = temp / "eu.quintavo.velmora" / "velmora-eu";
    fs::path file = data / "state.json";

    // Starts a session on the fixture's data folder and hands back the Startup; a refused start is
    // recorded as a failure with its error text before value() is reached.
    Startup start()
    {
        auto started = start_session(data);
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(started.has_value()) << (started ? "" : started.error());
        return std::move(started).value();
    }
};

// With no state.json, start-up yields default_state, no warning, an empty status line and a fresh
// Session on the data folder, and creates the inbox folders without writing a register.
TEST_F(Startup_, NoRegisterFileGivesTheDefaultRegisterSilently)
{
    const Startup startup = start();
    EXPECT_EQ(startup.session->state, default_state());
    EXPECT_EQ(startup.warning, std::nullopt);
    EXPECT_EQ(startup_status_text(startup.warning), "");
    EXPECT_EQ(startup.session->data_dir, data);
    // The summary when inbox/rejected holds nothing left by earlier runs; compare
    // RejectedFilesOfEarlierRunsAreListed.
    EXPECT_EQ(startup.session->rejected_summary, "Nessun file rifiutato.");
    EXPECT_EQ(startup.session->current_question, 0u);
    EXPECT_TRUE(startup.session->current_answers.empty());
    EXPECT_TRUE(startup.session->current_report.empty());
    EXPECT_FALSE(startup.session->evidence_folder_path.has_value());
    // The folders exist, and start-up wrote no register.
    EXPECT_TRUE(fs::is_directory(data / "inbox/processed"));
    EXPECT_TRUE(fs::is_directory(data / "inbox/rejected"));
    // Start-up alone must not create the register; only a later save does.
    EXPECT_FALSE(fs::exists(file));
}

// A stored register at version 2 with monitoring on is loaded as version 3 with monitoring off,
// other fields such as activeModule kept, and the file's bytes are left as they were.
TEST_F(Startup_, ValidRegisterIsLoadedWithVersionThreeAndTheAutomaticCheckOff)
{
    AppState stored = register_with_events(3);
    // An older version on disk, to show it raised to 3 in memory.
    stored.version = 2;
    // Stored as on, so the test shows start-up turning the automatic check off whatever the file
    // says.
    stored.settings.monitoring = true;
    stored.settings.activeModule = "modulo";
    write_file(file, serialize_state(stored));
    // Bytes taken before start, so the last check proves start-up did not rewrite the file.
    const std::string bytes = read_file(file);

    const Startup startup = start();
    AppState expected = stored;
    expected.version = 3;
    expected.settings.monitoring = false;
    EXPECT_EQ(startup.session->state, expected);
    // The fingerprint at start is of the overridden state (version 3, monitoring off), not of the
    // file, so SaveAtExit.NothingChangedNothingWritten can treat the overrides alone as no change.
    EXPECT_EQ(startup.fingerprint_at_start, register_fingerprint(expected));
    EXPECT_EQ(startup.warning, std::nullopt);
    EXPECT_EQ(read_file(file), bytes);  // the overrides reach the file with the next save only
}

// One unreadable register: name becomes the test's suffix, bytes go into state.json, and detail is
// the reader's message expected after the warning prefix.
struct UnreadableCase {
    const char* name;
    std::string bytes;
    std::string detail;
};

class UnreadableRegister : public Startup_, public ::testing::WithParamInterface<UnreadableCase> {};

// Start-up falls back to default_state and warns with the reader's detail, leaving the bytes
// alone; the first successful save then writes the new state and keeps the old bytes in exactly
// one state.unreadable-* file.
TEST_P(UnreadableRegister, DefaultRegisterWarningAndTheFileKeptAsideAtTheNextSave)
{
    const UnreadableCase& c = GetParam();
    write_file(file, c.bytes);
    Startup startup = start();
    EXPECT_EQ(startup.session->state, default_state());
    ASSERT_TRUE(startup.warning.has_value());
    EXPECT_EQ(startup_status_text(startup.warning), "ATTENZIONE: stato locale non leggibile: " + c.detail);
    // Start-up neither overwrites nor moves the unreadable file; that happens only at the save.
    EXPECT_EQ(read_file(file), c.bytes);

    // A change, so the save has something new to write.
    startup.session->state.projects.push_back({"Nuovo", 1765000000});
    ASSERT_EQ(save_state(*startup.session), std::nullopt);
    EXPECT_EQ(read_file(file), serialize_state(startup.session->state));
    std::vector<std::string> aside;
    // Only state.unreadable-* names are collected; exactly one such file holding the old bytes
    // shows they were kept once, neither lost nor copied twice.
    for (const auto& name : names_in(data)) {
        if (name.starts_with("state.unreadable-")) aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(data / aside.front()), c.bytes);
}

// Three ways a register is unreadable: empty input, text after a valid object, and a byte that is
// not valid UTF-8; each detail is the message the reader reports.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableRegister,
    ::testing::Values(UnreadableCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
                      UnreadableCase{"text after the value", "{} x", "trailing characters at line 1 column 4"},
                      UnreadableCase{"not UTF-8", "{\"a\": \"\xff\"}", "stream did not contain valid UTF-8"}),
    [](const auto& info) {
        // gtest parameter names may hold only letters, digits and underscores, so "text after the
        // value" becomes text_after_the_value and "not UTF-8" becomes not_UTF_8.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A plain file is put where start-up must create a folder; failing is the folder the warning names
// and error the OS message after it.
struct FolderCase {
    const char* name;
    const char* blocker;  // a plain file where a folder must go, relative to the data folder
    const char* failing;  // the folder the message names, relative to the data folder
    const char* error;
};

class FolderFailure : public Startup_, public ::testing::WithParamInterface<FolderCase> {};

// When a folder cannot be created, the warning names the first one that failed and the session
// starts on default_state even where a valid state.json was written.
TEST_P(FolderFailure, WarnsWithTheFirstFolderThatFailsAndDoesNotReadTheRegister)
{
    const FolderCase& c = GetParam();
    // ".." puts the blocking file at the data folder's parent, so the data folder itself cannot be
    // made (ENOTDIR, os error 20); the other cases block inbox or inbox/rejected and get EEXIST
    // (os error 17).
    if (std::string(c.blocker) != "..") {
        // A valid register, so getting default_state back proves start-up did not read it after
        // the folder failure.
        write_file(file, serialize_state(register_with_events(2)));  // a valid register, not read
        write_file(data / c.blocker, "");
    } else {
        write_file(data.parent_path(), "");
    }
    const Startup startup = start();
    EXPECT_EQ(startup.session->state, default_state());
    // An empty failing means the warning names the data folder itself.
    const fs::path failing = std::string(c.failing).empty() ? data : data / c.failing;
    EXPECT_EQ(startup_status_text(startup.warning),
              "ATTENZIONE: impossibile creare " + platform::display_path(failing) + ": " + c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderFailure,
    ::testing::Values(FolderCase{"data_folder", "..", "", "Not a directory (os error 20)"},
                      FolderCase{"inbox", "inbox", "inbox", "File exists (os error 17)"},
                      FolderCase{"rejected", "inbox/rejected", "inbox/rejected", "File exists (os error 17)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reason file left by an earlier run is listed by the name before ".reason.txt", an em dash and
// its text: "evento.reason.txt" holding "JSON non valido: riga rotta" gives "evento — JSON non
// valido: riga rotta".
TEST_F(Startup_, RejectedFilesOfEarlierRunsAreListed)
{
    write_file(data / "inbox/rejected/evento.reason.txt", "JSON non valido: riga rotta");
    const Startup startup = start();
    EXPECT_EQ(startup.session->rejected_summary, "evento — JSON non valido: riga rotta");
}

// While one Startup lives, a second start on the same folder is refused with a message naming the
// folder, and the register keeps its bytes and inode; once the first is destroyed, a new start
// succeeds and reads the same events.
TEST_F(Startup_, SecondCopyOnTheSameDataFolderEndsWithoutTouchingTheRegister)
{
    const AppState stored = register_with_events(2);
    write_file(file, serialize_state(stored));
    const std::string bytes = read_file(file);
    // Inode taken too, so a refused start that rewrote the file with identical bytes would still
    // be caught.
    const ino_t inode = inode_of(file);
    {
        // Its lifetime ends at the closing brace, and that is what frees the folder for the start
        // below.
        const Startup first = start();
        auto second = start_session(data);
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error(), "Velmora EU è già aperto con la cartella dati " + platform::display_path(data) +
                                      ": chiudi l'altra finestra di Velmora EU e riprova.");
        EXPECT_EQ(read_file(file), bytes);
        EXPECT_EQ(inode_of(file), inode);
    }
    // Once the first copy has ended, the folder is free again.
    const Startup again = start();
    EXPECT_EQ(again.session->state.events, stored.events);
}

// Whatever lies in the data folder, and however the folder is spelled, the first start takes
// the folder and a second one is refused.
struct LockCase {
    // The suffix of the generated test name.
    const char* name;
    // Sets up the data folder before the first start.
    std::function<void(const fs::path& data)> prepare;
    // The path the second start uses: spelled differently from data in some cases, but always
    // naming the same folder.
    std::function<fs::path(const fs::path& data)> second_spelling;
};

class LockAgainstTheFolder : public Startup_, public ::testing::WithParamInterface<LockCase> {};

// In every case the first start succeeds, a second one by the case's spelling is refused, and
// after the first ends a new start succeeds.
TEST_P(LockAgainstTheFolder, NeverTwoCopies)
{
    // The folder exists before prepare, so cases can put things inside it or change its
    // permissions.
    fs::create_directories(data);
    GetParam().prepare(data);
    {
        const Startup first = start();
        auto second = start_session(GetParam().second_spelling(data));
        ASSERT_FALSE(second.has_value());
        // rfind with position 0 is 0 only when the error begins with the prefix; the rest of the
        // text varies by case, so only the start is compared.
        EXPECT_EQ(second.error().rfind("Velmora EU è già aperto con la cartella dati ", 0), 0u) << second.error();
    }
    // The lock goes with the copy that held it.
    EXPECT_TRUE(start_session(data).has_value());
}

// Where a lock file would lie in the folder.
const char* const lock_place = "velmora-eu.lock";
// For cases where the second start names the folder exactly as the first did.
const auto same_path = [](const fs::path& data) { return data; };

// Something other than a usable file at the lock's name (a folder, a dangling link, a read-only
// file), a read-only data folder, or the folder reached through a link or with a trailing
// separator: in each the first start must succeed and a second be refused.
INSTANTIATE_TEST_SUITE_P(
    Places, LockAgainstTheFolder,
    ::testing::Values(
        LockCase{"folder_at_the_lock_place", [](const fs::path& d) { fs::create_directories(d / lock_place / "x"); },
                 same_path},
        LockCase{"dangling_link_at_the_lock_place",
                 [](const fs::path& d) { fs::create_symlink(d / "nowhere" / "lock", d / lock_place); }, same_path},
        LockCase{"read_only_file_at_the_lock_place",
                 [](const fs::path& d) {
                     // An empty file at the lock's name, made before its permissions are narrowed.
                     write_file(d / lock_place, "");
                     // Only owner_read is left, so the file cannot be opened for writing by its
                     // owner.
                     fs::permissions(d / lock_place, fs::perms::owner_read);
                 },
                 same_path},
        LockCase{"read_only_data_folder", [](const fs::path& d) { fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec); },
                 same_path},
        LockCase{"folder_named_through_a_link",
                 [](const fs::path& d) { fs::create_directory_symlink(d, d.parent_path() / "alias"); },
                 [](const fs::path& d) { return d.parent_path() / "alias" / "." / ""; }},
        LockCase{"folder_named_with_a_trailing_separator", [](const fs::path&) {},
                 [](const fs::path& d) { return fs::path(d.string() + "/"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The data folder renamed aside and a copy of it put back while a copy runs (a backup
// restored, a sync tool): a second copy on the path is refused. One that reaches the folder now
// there by another way holds it, and the first copy then saves neither over its register nor
// at exit, nor into the folder set aside.
TEST_F(Startup_, ADataFolderPutBackInPlaceIsNeverSavedOverByTheFirstCopy)
{
    // Set up a valid register and bytes to compare later, then start the first copy on it.
    write_file(file, serialize_state(register_with_events(2)));
    const std::string bytes = read_file(file);
    Startup first = start();
    const fs::path aside = data.parent_path() / "velmora-eu.copia";
    // Moves the folder to velmora-eu.copia and puts a copy back at the data path; a false result
    // means this succeeded.
    ASSERT_FALSE(testing::set_aside_and_copy_back(data, aside));

    // A start on the same path is still refused, although the folder there is now the copy.
    auto refused = start_session(data);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Velmora EU è già aperto con la cartella dati " + platform::display_path(data) +
                                   ": chiudi l'altra finestra di Velmora EU e riprova.");

    // A link gives the folder now at the path another spelling; through it a second copy starts
    // and saves.
    fs::create_directory_symlink(data, temp / "collegamento");
    auto second = start_session(temp / "collegamento");
    ASSERT_TRUE(second.has_value()) << second.error();
    Session& theirs = *second.value().session;
    theirs.state.projects.push_back({"Seconda", 1765000001});
    ASSERT_EQ(save_state(theirs), std::nullopt);
    // The register as the second copy saved it; nothing the first copy does below may change it.
    const std::string saved = read_file(file);

    first.session->state.projects.push_back({"Prima", 1765000002});
    // The first copy's save is refused, naming the register and saying another copy now holds the
    // folder.
    EXPECT_EQ(save_state(*first.session), "impossibile salvare " + platform::display_path(file) +
                                              ": la cartella dati è ora aperta da un'altra copia di Velmora EU");
    // At its exit its records go beside the register the other copy holds (see SaveAtExit).
    EXPECT_TRUE(save_at_exit(*first.session, first.fingerprint_at_start).error.has_value());
    EXPECT_EQ(read_file(file), saved);
    // The folder set aside keeps its original bytes, so the first copy did not write there either.
    EXPECT_EQ(read_file(aside / "state.json"), bytes);
}

TEST_F(Startup_, ALockThatCannotBeTakenRefusesTheStartWithTheSystemsReason)
{
    write_file(file, serialize_state(register_with_events(2)));
    const std::string bytes = read_file(file);
    // No descriptor left for the lock.
    rlimit limits {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    rlimit none = limits;
    // With the soft limit at 0 no descriptor can be opened, so the lock cannot be taken; the hard
    // limit is kept, so restoring the old soft limit needs no privilege.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // The limit is restored straight after the call, before any ASSERT could end the test with no
    // descriptors left.
    auto started = start_session(data);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);

    ASSERT_FALSE(started.has_value());
    // The refusal carries the system's reason, EMFILE (os error 24), after the folder's name.
    EXPECT_EQ(started.error(), "impossibile prendere il blocco di una sola copia di Velmora EU per la cartella dati " +
                                   platform::display_path(data) + ": Too many open files (os error 24)");
    EXPECT_EQ(read_file(file), bytes);
}

// A data folder shared by several users (1777) with a lock file another user made: the copy
// locks that file and leaves it as it is; a second copy of the user is still refused.
TEST_F(Startup_, AnotherUsersLockFileIsLockedAndLeftAsItIs)
{
    // Handing a file to another user with chown needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root";
    fs::create_directories(data);
    // 01777: anyone may create files, and the sticky bit lets only a file's owner remove or rename
    // it.
    ASSERT_EQ(::chmod(data.c_str(), 01777), 0);
    const fs::path theirs = data / "velmora-eu.lock";
    write_file(theirs, "");
    ASSERT_EQ(::chown(theirs.c_str(), AnotherUser::uid, AnotherUser::uid), 0);
    // The lock file's owner and mode, checked again at the end.
    ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);

    const Startup first = start();
    EXPECT_EQ(first.warning, std::nullopt);
    // While the first copy runs, the lock file itself reports busy: the copy holds the other
    // user's file rather than making one of its own.
    EXPECT_EQ(platform::InstanceLock::acquire_file_only(data).state(), platform::InstanceLock::State::busy);
    auto second = start_session(data);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().rfind("Velmora EU è già aperto con la cartella dati ", 0), 0u) << second.error();
    struct stat st {};
    // Afterwards the owner and the permission bits are unchanged; masking with 07777 drops the
    // file-type bits from st_mode.
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, AnotherUser::uid);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Two users share a data folder (setgid, writable by their group): while one's copy runs the
// other's is refused, told which lock file holds it and whose it is; taking turns, each keeps
// the other's records.
TEST_F(Startup_, TwoUsersOfAGroupFolderTakeTurns)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    // The temporary folder is made traversable by others so the other user can reach the data
    // folder.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    fs::create_directories(data / "inbox" / "processed");
    fs::create_directories(data / "inbox" / "rejected");
    ASSERT_EQ(::chmod(data.parent_path().c_str(), 0755), 0);
    // Each folder belongs to root with AnotherUser::uid as its group, mode 02770: the group may
    // read, write and enter, others nothing, and setgid gives new files the folder's group.
    for (const fs::path& folder : {data, data / "inbox", data / "inbox" / "processed", data / "inbox" / "rejected"}) {
        ASSERT_EQ(::chown(folder.c_str(), 0, AnotherUser::uid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    }
    // Project names in order, to see whose records survive each turn.
    const auto names = [](const AppState& state) {
        std::vector<std::string> names;
        for (const auto& project : state.projects) names.push_back(project.name);
        return names;
    };
    // The lock file's path in the data folder, as the refusal text names it.
    const fs::path lock_file = data / platform::InstanceLock::file_name;
    // The text the other user must get while root's copy runs; it names the lock file and its
    // owner, root.
    const std::string held_by_root = "Velmora EU è già aperto con la cartella dati " + platform::display_path(data) +
                                     ": il file di blocco " + platform::display_path(lock_file) +
                                     ", dell'utente root, è tenuto da un'altra copia di Velmora EU.";
    {
        Startup mine = start();
        mine.session->state.projects.push_back({"di root", 1765000001});
        ASSERT_EQ(save_state(*mine.session), std::nullopt);
        // The other user's start must be refused with exactly held_by_root; held() reports that
        // outcome.
        const AnotherUser refused([&] {
            auto started = start_session(data);
            return !started && started.error() == held_by_root;
        });
        EXPECT_TRUE(refused.held());
    }
    // Root's copy has ended: the other user's copy starts, must see only root's project, adds its
    // own and saves.
    AnotherUser turn([&] {
        // static, so the Startup and the lock it holds outlive the lambda and stay held until
        // let_go.
        static std::optional<Startup> kept;  // runs until the other user's process ends
        auto started = start_session(data);
        if (!started) return false;
        kept = std::move(started).value();
        Session& theirs = *kept->session;
        // False unless root's saved project is the only one the other user finds.
        if (names(theirs.state) != std::vector<std::string>{"di root"}) return false;
        theirs.state.projects.push_back({"di nobody", 1765000002});
        return !save_state(theirs).has_value();
    });
    ASSERT_TRUE(turn.held());
    // Root is refused in turn with the same text: the lock file was made by root, so it still
    // names root as its owner while the other user holds it.
    auto refused = start_session(data);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), held_by_root);
    // Ends the other user's copy, which frees the lock for the start below.
    turn.let_go();
    const Startup again = start();
    // Both users' projects, in the order they were saved.
    EXPECT_EQ(names(again.session->state), (std::vector<std::string>{"di root", "di nobody"}));
}

// No folder of the user's own can keep the lock's names (a login without a runtime folder and
// a home that cannot be trusted): the copy starts on the lock file alone and says so.
TEST_F(Startup_, ALockWithoutAPrivateFolderIsSaidInTheStatusLine)
{
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folders need root";
    // A folder belonging to another user, to hold the state and cache homes.
    const fs::path theirs = temp / "altrui";
    fs::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), AnotherUser::uid, AnotherUser::uid), 0);
    velmora::testing::ScopedEnv env;
    // With no runtime folder and the state and cache homes in a folder owned by someone else,
    // start-up has no private folder of the user's own for the lock's names.
    env.unset("XDG_RUNTIME_DIR")
        .set("XDG_STATE_HOME", (theirs / "state").string())
        .set("XDG_CACHE_HOME", (theirs / "cache").string());
    const Startup first = start();
    EXPECT_EQ(startup_status_text(first.warning),
              "ATTENZIONE: nessuna cartella privata dell'utente per i blocchi di Velmora EU: un'altra copia è tenuta "
              "fuori solo dal file di blocco della cartella dati");
    // The lock file alone still refuses a second start on the same folder.
    EXPECT_FALSE(start_session(data).has_value());
}

// The lock file cannot be held, where that leaves the start to go on (something else at its
// name, a file system without locks): the status line says that copies elsewhere are not kept
// out.
TEST_F(Startup_, ALockFileLeftUnheldIsSaidInTheStatusLine)
{
    // label names the case in SCOPED_TRACE, folder_at_its_name puts a folder at the lock file's
    // name, note is the warning expected after the prefix.
    struct Case {
        const char* label;
        bool folder_at_its_name;
        std::string note;
    };
    const fs::path lock_file = data / platform::InstanceLock::file_name;
    const Case cases[] = {
        {"a folder at its name", true,
         "al posto del file di blocco " + platform::display_path(lock_file) +
             " c'è qualcosa che non è un file: una copia di un altro utente o di un altro computer non è tenuta fuori"},
        {"no locks", false,
         "il file system della cartella dati non permette di bloccare il file di blocco " +
             platform::display_path(lock_file) +
             ": una copia di un altro utente o di un altro computer non è tenuta fuori"},
    };
    // Each case starts from an emptied data folder, so the first case's folder at the lock's name
    // does not reach the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(data);
        // In the first case create_directories makes lock_file a folder, creating the data folder
        // with it.
        fs::create_directories(c.folder_at_its_name ? lock_file : data);
        // The locking call is replaced by one that always fails with ENOLCK, as on a file system
        // without locks.
        platform::posix::set_lock_file_call([](int, int) {
            errno = ENOLCK;
            return -1;
        });
        auto started = start_session(data);
        // Cleared right after the start, before any ASSERT can end the loop, so later cases and
        // tests are not affected.
        platform::posix::set_lock_file_call({});
        ASSERT_TRUE(started.has_value()) << started.error();
        EXPECT_EQ(startup_status_text(started.value().warning), "ATTENZIONE: " + c.note);
    }
}

// The lock is per data folder: a start on temp/altra succeeds while the first copy runs.
TEST_F(Startup_, ACopyOnAnotherDataFolderIsNotHeldBack)
{
    const Startup first = start();
    auto other = start_session(temp / "altra");
    EXPECT_TRUE(other.has_value());
}

// Every field counts: a change the fingerprint missed would be lost when its save failed.
TEST(RegisterFingerprint, ChangesWithAnyFieldOfTheRegister)
{
    // Two events, one assessment with an answer and a reason on the last event, so every field
    // changed below has a value.
    AppState base = register_with_events(2);
    base.assessments.push_back({});
    base.assessments.back().answers["is_ai"] = true;
    base.events.back().reasons = {"uno"};
    const std::uint64_t reference = register_fingerprint(base);
    // A copy gives the same value: the fingerprint depends only on the register's content.
    EXPECT_EQ(register_fingerprint(AppState(base)), reference);

    using Change = std::function<void(AppState&)>;
    // Each entry changes one field; the last two move text between list entries ("uno" becomes
    // "un", "o") and drop the oldest event while adding one, keeping the count, so a fingerprint
    // of joined text or of counts alone would miss them.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"version", [](AppState& s) { s.version = 2; }},
        {"monitoring", [](AppState& s) { s.settings.monitoring = true; }},
        {"activeModule", [](AppState& s) { s.settings.activeModule = "altro"; }},
        {"project name", [](AppState& s) { s.projects[0].name += "x"; }},
        {"project createdAt", [](AppState& s) { s.projects[0].createdAt += 1; }},
        {"project added", [](AppState& s) { s.projects.push_back({}); }},
        {"assessmentId", [](AppState& s) { s.assessments[0].assessmentId = "x"; }},
        {"subjectName", [](AppState& s) { s.assessments[0].subjectName = "x"; }},
        {"projectName", [](AppState& s) { s.assessments[0].projectName = "x"; }},
        {"role", [](AppState& s) { s.assessments[0].role = "x"; }},
        {"compiler", [](AppState& s) { s.assessments[0].compiler = "x"; }},
        {"responsible", [](AppState& s) { s.assessments[0].responsible = "x"; }},
        {"participants", [](AppState& s) { s.assessments[0].participants = "x"; }},
        {"approver", [](AppState& s) { s.assessments[0].approver = "x"; }},
        {"assessment createdAt", [](AppState& s) { s.assessments[0].createdAt = 1; }},
        {"appVersion", [](AppState& s) { s.assessments[0].appVersion = "x"; }},
        {"regulationVersion", [](AppState& s) { s.assessments[0].regulationVersion = "x"; }},
        {"classification", [](AppState& s) { s.assessments[0].classification = "x"; }},
        {"assessment operationalYes", [](AppState& s) { s.assessments[0].operationalYes = true; }},
        {"evidenceCoverage", [](AppState& s) { s.assessments[0].evidenceCoverage = 1; }},
        {"answer value", [](AppState& s) { s.assessments[0].answers["is_ai"] = false; }},
        {"answer added", [](AppState& s) { s.assessments[0].answers["eu_market"] = false; }},
        {"assessment report", [](AppState& s) { s.assessments[0].report = "x"; }},
        {"occurredAt", [](AppState& s) { s.events[0].occurredAt += 1; }},
        {"sourceFile", [](AppState& s) { s.events[0].sourceFile = "x"; }},
        {"system", [](AppState& s) { s.events[0].input.system += "x"; }},
        {"affectsPerson absent to false", [](AppState& s) { s.events[0].input.affectsPerson = false; }},
        {"humanOversight", [](AppState& s) { s.events[0].input.humanOversight = true; }},
        {"aiInteraction", [](AppState& s) { s.events[0].input.aiInteraction = true; }},
        {"disclosure", [](AppState& s) { s.events[0].input.disclosure = true; }},
        {"publicAiContent", [](AppState& s) { s.events[0].input.publicAiContent = true; }},
        {"labelled", [](AppState& s) { s.events[0].input.labelled = true; }},
        {"verdict", [](AppState& s) { s.events[0].verdict = "x"; }},
        {"event operationalYes", [](AppState& s) { s.events[0].operationalYes = !s.events[0].operationalYes; }},
        {"severity", [](AppState& s) { s.events[0].severity = "x"; }},
        {"reason text", [](AppState& s) { s.events[1].reasons[0] = "due"; }},
        {"reason added", [](AppState& s) { s.events[1].reasons.push_back(""); }},
        {"event report", [](AppState& s) { s.events[0].report = "x"; }},
        {"text moved to the next field", [](AppState& s) { s.events[1].reasons = {"un", "o"}; }},
        {"oldest event dropped, one added", [](AppState& s) { s.events.erase(s.events.begin()); s.events.push_back(s.events.back()); }},
    };
    // Each change is applied to a fresh copy of base, so changes never add up, and the name in the
    // failure message tells which field the fingerprint missed.
    for (const auto& [name, change] : changes) {
        AppState changed = base;
        change(changed);
        EXPECT_NE(register_fingerprint(changed), reference) << name;
    }
}

// The register file's state after save_at_exit, for each way a run can end.
class SaveAtExit : public Startup_ {};

// The stored register differs from memory only by monitoring, which start-up turns off;
// save_at_exit writes nothing, so inode and bytes are unchanged.
TEST_F(SaveAtExit, NothingChangedNothingWritten)
{
    AppState stored = register_with_events(2);
    stored.settings.monitoring = true;  // differs from memory only by start-up's override
    write_file(file, serialize_state(stored));
    const ino_t inode = inode_of(file);
    const Startup startup = start();
    EXPECT_EQ(save_at_exit(*startup.session, startup.fingerprint_at_start).error, std::nullopt);
    EXPECT_EQ(inode_of(file), inode);
    EXPECT_EQ(read_file(file), serialize_state(stored));
}

// Changes already written by save_state are not written again at exit: the inode stays the one the
// last save left.
TEST_F(SaveAtExit, ChangesAlreadySavedAreNotWrittenAgain)
{
    const Startup startup = start();
    startup.session->state.events = register_with_events(1).events;
    ASSERT_EQ(save_state(*startup.session), std::nullopt);
    const ino_t inode = inode_of(file);
    EXPECT_EQ(save_at_exit(*startup.session, startup.fingerprint_at_start).error, std::nullopt);
    EXPECT_EQ(inode_of(file), inode);
}

// The register is saved with two events, then memory moves on to three without a save;
// save_at_exit writes the state now in memory.
TEST_F(SaveAtExit, ChangesWhoseSaveFailedAreSaved)
{
    write_file(file, serialize_state(register_with_events(1)));
    const Startup startup = start();
    // A first change saved, a second one kept in memory only (its save failed).
    startup.session->state.events = register_with_events(2).events;
    ASSERT_EQ(save_state(*startup.session), std::nullopt);
    startup.session->state.events = register_with_events(3).events;
    EXPECT_EQ(save_at_exit(*startup.session, startup.fingerprint_at_start).error, std::nullopt);
    EXPECT_EQ(read_file(file), serialize_state(startup.session->state));
}

// At exit too, an unreadable register is kept aside as state.unreadable-* before the new state
// replaces it.
TEST_F(SaveAtExit, AnUnreadableRegisterIsKeptAsideBeforeTheSave)
{
    write_file(file, "non è JSON");
    const Startup startup = start();
    startup.session->state.projects.push_back({"Nuovo", 1765000000});
    EXPECT_EQ(save_at_exit(*startup.session, startup.fingerprint_at_start).error, std::nullopt);
    EXPECT_EQ(read_file(file), serialize_state(startup.session->state));
    bool kept = false;
    for (const auto& name : names_in(data)) {
        // kept ends up reflecting the last state.unreadable-* name found.
        if (name.starts_with("state.unreadable-")) kept = read_file(data / name) == "non è JSON";
    }
    EXPECT_TRUE(kept);
}

using testing::WriteStepProbe;

// Every file written fails at its flush: the register goes nowhere, and the outcome says how
// many of its records would be lost.
TEST_F(SaveAtExit, ASaveAtExitThatCanWriteNothingSaysWhatIsLost)
{
    // No register on disk, and two events in memory only.
    const Startup startup = start();
    startup.session->state.events = register_with_events(2).events;
    ExitOutcome outcome;
    {
        // Every flush fails with io_error while the probe lives; its scope ends before the checks
        // below.
        const WriteStepProbe failing([](platform::WriteStep step) {
            return step == platform::WriteStep::flush ? std::make_error_code(std::errc::io_error) : std::error_code();
        });
        outcome = save_at_exit(*startup.session, startup.fingerprint_at_start);
    }
    ASSERT_TRUE(outcome.error.has_value());
    // The error names a state.* file in the data folder that could not be synced; the rest of the
    // name is left open.
    EXPECT_TRUE(outcome.error->starts_with("impossibile sincronizzare " + platform::display_path(data) + "/state.")) << *outcome.error;
    // No file beside the register could be kept, and beside_error says why.
    EXPECT_TRUE(outcome.beside.empty());
    EXPECT_TRUE(outcome.beside_error.starts_with("impossibile sincronizzare ")) << outcome.beside_error;
    // Two records would be lost: the two events in memory, none of which a register on disk holds.
    EXPECT_EQ(outcome.lost, 2u);
    EXPECT_FALSE(fs::exists(file));
    // Failed writes leave nothing behind: only the inbox folder and the lock file are in the data
    // folder.
    EXPECT_EQ(names_in(data), (std::vector<std::string>{"inbox", "velmora-eu.lock"}));
    // The question joins both errors and the lost count into one sentence.
    EXPECT_EQ(exit_question_text(outcome),
              "Le modifiche di questa sessione non sono salvate: " + *outcome.error +
                  ". Non è stato possibile salvarle nemmeno in un file a parte: " + outcome.beside_error +
                  ". Se chiudi ora Velmora EU, si perdono 2 registrazioni che il registro non contiene.");
}

// The data folder renamed aside and a copy of it put back, which a second copy holds now: the
// first copy's records at its exit go beside that copy's register, which the next start merges.
TEST_F(SaveAtExit, RecordsThatCannotGoIntoTheRegisterAtExitGoBesideItAndComeBackAtTheNextStart)
{
    // Setup as in ADataFolderPutBackInPlaceIsNeverSavedOverByTheFirstCopy: the first copy starts,
    // the folder is set aside and a copy put back, and a second copy holds it through a link.
    write_file(file, serialize_state(register_with_events(2)));
    Startup first = start();
    ASSERT_FALSE(testing::set_aside_and_copy_back(data, data.parent_path() / "velmora-eu.copia"));
    fs::create_directory_symlink(data, temp / "collegamento");
    // Kept in an optional so the second copy can be ended with reset before the next start.
    std::optional<Startup> second = start_session(temp / "collegamento").value();
    Session& theirs = *second->session;
    theirs.state.projects.push_back({"Seconda", 1765000001});
    ASSERT_EQ(save_state(theirs), std::nullopt);
    const std::string saved = read_file(file);

    // One event added in memory, so the first copy has exactly one record the register lacks.
    first.session->state.events.push_back(register_with_events(3).events.back());
    const ExitOutcome outcome = save_at_exit(*first.session, first.fingerprint_at_start);
    EXPECT_EQ(outcome.error, "impossibile salvare " + platform::display_path(file) +
                                 ": la cartella dati è ora aperta da un'altra copia di Velmora EU");
    ASSERT_FALSE(outcome.beside.empty());
    // The records go into the folder now at the data path, the one the second copy holds, in a
    // state.conflict-* file holding the first copy's whole state.
    EXPECT_EQ(outcome.beside.parent_path(), data);
    EXPECT_TRUE(outcome.beside.filename().string().starts_with("state.conflict-")) << outcome.beside;
    EXPECT_EQ(read_file(outcome.beside), serialize_state(first.session->state));
    EXPECT_EQ(read_file(file), saved);
    EXPECT_EQ(exit_saved_beside_text(data, outcome),
              "le modifiche di questa sessione non sono entrate nel registro " + platform::display_path(file) + " (" +
                  *outcome.error + "): sono salvate in " + platform::display_path(outcome.beside) +
                  " e saranno aggiunte al registro al prossimo avvio di Velmora EU.");
    // Both copies end here, freeing the lock for the next start.
    first.session.reset();
    second.reset();

    const Startup next = start();
    // substr(15) drops the 15 characters of "state.conflict-", so the merged file keeps the same
    // suffix after "state.merged-".
    const std::string merged = "state.merged-" + outcome.beside.filename().string().substr(15);
    // The news counts one record added and names the beside file and its new name.
    EXPECT_EQ(next.news, "Aggiunta al registro 1 registrazione salvata a parte in " +
                             platform::display_path(outcome.beside) + ", ora " + platform::display_path(data / merged) + ".");
    // With no warning the status line is the news alone.
    EXPECT_EQ(startup_status_text(next.warning, next.news), next.news);
    // Three events, the register's two plus the merged one; two projects, among them the second
    // copy's "Seconda".
    EXPECT_EQ(next.session->state.events.size(), 3u);
    EXPECT_EQ(next.session->state.projects.size(), 2u);
    // The merged state was written to the register file, not kept only in memory.
    EXPECT_EQ(read_state(read_file(file)).value(), next.session->state);
    // After the merge the conflict file is gone from its name, and its content lies under
    // state.merged-*.
    EXPECT_FALSE(fs::exists(outcome.beside));
    EXPECT_TRUE(fs::exists(data / merged));
}

}  // namespace
}  // namespace velmora::app
