// The inbox's own folders when the inbox is shared: "processed" and "rejected" take the user's
// files only as folders of the user's own, reached without a link; a folder of the user's own
// that cannot be read is named as such, not as another user's.

#include "compliance/operations/inbox/inbox_fixture.h"

#include "compliance/register/register_file.h"
#include "support/another_user.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

#include <algorithm>
#include <iostream>

namespace velmora {
namespace {

using testing::names_in;

// Makes `path` another user's (an ordinary one, not this process's); false where the test
// may not.
bool give_to_another_user([[maybe_unused]] const fs::path& path)
{
#ifdef _WIN32
    return false;
#else
    const uid_t other = ::geteuid() == 4242 ? 4243 : 4242;
    return ::chown(path.c_str(), other, other) == 0;
#endif
}

class ArchiveFolderTest : public InboxTest {
protected:
    // Somebody's own folder outside the data folder.
    fs::path documents() const { return temp / "Documenti"; }

    void fill()
    {
        fs::create_directories(documents());
        write_file(documents() / "lettera.txt", "cara");
        write_old(inbox() / "buono.json", R"({"system": "chat"})");
        write_old(inbox() / "rotto.json", "{");
    }

    // A link to the documents or another user's folder where `name` belongs; false when the
    // test may not make it here.
    bool plant(const std::string& name, bool link)
    {
        const fs::path folder = inbox() / name;
        if (link) {
            if (!posix_system) return false;  // a plain user cannot make symbolic links there
            fs::remove(folder);
            fs::create_directory_symlink(documents(), folder);
            return true;
        }
        return give_to_another_user(folder);
    }

    void expect_nothing_moved()
    {
        EXPECT_EQ(names_in(documents()), std::vector<std::string>{"lettera.txt"});
        EXPECT_TRUE(fs::exists(inbox() / "buono.json"));
        EXPECT_TRUE(fs::exists(inbox() / "rotto.json"));
        for (const fs::path& folder : {processed(), rejected()}) {
            if (!fs::is_symlink(folder)) {
                EXPECT_TRUE(fs::is_empty(folder)) << folder;
            }
        }
    }
};

TEST_F(ArchiveFolderTest, ALinkOrAnotherUsersFolderStopsThePollBeforeAnyMove)
{
    struct Case {
        std::string folder;
        bool link;
        std::string why;
    };
    const Case cases[] = {
        {"processed", true, "è un collegamento"},
        {"rejected", true, "è un collegamento"},
        {"processed", false, "è una cartella di un altro utente"},
        {"rejected", false, "è una cartella di un altro utente"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + (c.link ? " a link" : " another user's"));
        TempDir case_temp;
        session = testing::monitoring_session(case_temp / "data");
        window = FakeWindow();
        ASSERT_FALSE(ensure_data_folders(session.data_dir));
        fill();
        if (!plant(c.folder, c.link)) {
            std::cout << "[  SKIPPED ] " << c.folder << (c.link ? ": no symbolic links" : ": no other user to give it to")
                      << "\n";
            continue;
        }

        poll();

        EXPECT_EQ(window.status_text_,
                  "Controllo automatico fermato: impossibile usare " + display_path(inbox() / c.folder) + ": " + c.why);
        EXPECT_FALSE(session.state.settings.monitoring);
        EXPECT_TRUE(session.state.events.empty());
        expect_nothing_moved();
        // Named again, not followed, at the next poll.
        session.state.settings.monitoring = true;
        poll_inbox(&window, session, now + 3);
        EXPECT_FALSE(session.state.settings.monitoring);
        expect_nothing_moved();
    }
}

// Another user exchanging one of the inbox's folders for a link to a folder of theirs, once the
// poll is under way: played at a chosen step, the first that names a file in `trigger_in`.
class SwapsFolder : public platform::FileOperations {
public:
    SwapsFolder(fs::path trigger_in, fs::path folder, fs::path aside, fs::path link_to)
        : trigger_in_(std::move(trigger_in)), folder_(std::move(folder)), aside_(std::move(aside)),
          link_to_(std::move(link_to))
    {
    }
    bool held_for_writing(const platform::OpenFolder& folder, const fs::path& name) const override
    {
        swap_at(folder.path() / name);
        return platform::FileOperations::held_for_writing(folder, name);
    }
    std::error_code rename_no_replace(const platform::OpenFolder& from_folder, const fs::path& from,
                                      const platform::OpenFolder& to_folder, const fs::path& to) const override
    {
        swap_at(to_folder.path() / to);
        return platform::FileOperations::rename_no_replace(from_folder, from, to_folder, to);
    }

private:
    void swap_at(const fs::path& file) const
    {
        if (swapped_ || file.parent_path() != trigger_in_) return;
        swapped_ = true;
        fs::rename(folder_, aside_);
        fs::create_directory_symlink(link_to_, folder_);
    }
    fs::path trigger_in_, folder_, aside_, link_to_;
    mutable bool swapped_ = false;
};

TEST_F(ArchiveFolderTest, AFolderSwappedForALinkDuringAPollTakesNothingThroughIt)
{
    SKIP_ON_WINDOWS("a plain user cannot make symbolic links");
    struct Case {
        std::string folder;
        std::string swapped_at;  // the step: the first that names a file in this folder ("" the inbox)
        bool before_the_records;
    };
    const Case cases[] = {
        {"claimed", "", true},              // before the poll's claim folder is made
        {"processed", "processed", false},  // before the first file is archived
        {"rejected", "rejected", false},    // before the first reason goes with its file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TempDir case_temp;
        session = testing::monitoring_session(case_temp / "data");
        window = FakeWindow();
        ASSERT_FALSE(ensure_data_folders(session.data_dir));
        fs::remove_all(documents());
        fill();
        write_old(inbox() / "altro.json", R"({"system": "mail"})");
        fs::create_directories(inbox() / "claimed");  // as every poll but the first finds it
        const fs::path aside = inbox() / (c.folder + "-vera");

        poll_inbox(&window, session, now, SwapsFolder(c.swapped_at.empty() ? inbox() : inbox() / c.swapped_at, inbox() / c.folder, aside, documents()));

        EXPECT_EQ(names_in(documents()), std::vector<std::string>{"lettera.txt"}) << window.status_text_;
        // The poll went on in the folder it had opened: every operation recorded once. Seen before
        // the records are saved, the swap stops the poll first, nothing recorded.
        if (c.before_the_records) {
            EXPECT_EQ(window.status_text_, "Controllo automatico fermato: impossibile usare " +
                                               display_path(inbox() / c.folder) + ": è stata sostituita durante il controllo");
            EXPECT_TRUE(session.state.events.empty());
        } else {
            EXPECT_EQ(sources(), (std::vector<std::string>{"altro.json", "buono.json"}));
        }
        // The folder back in its place: nothing left waiting, nothing recorded twice.
        fs::remove(inbox() / c.folder);
        fs::rename(aside, inbox() / c.folder);
        session.state.settings.monitoring = true;
        ASSERT_NO_FATAL_FAILURE(testing::poll_until_empty(window, session, now + 3));
        EXPECT_EQ(sources(), (std::vector<std::string>{"altro.json", "buono.json"}));
        EXPECT_EQ(names_in(documents()), std::vector<std::string>{"lettera.txt"});
        EXPECT_TRUE(fs::exists(processed() / "buono.json"));
        EXPECT_TRUE(fs::exists(processed() / "altro.json"));
        EXPECT_TRUE(fs::exists(rejected() / "rotto.json"));
        EXPECT_TRUE(fs::exists(rejected() / "rotto.reason.txt"));
    }
}

// Exchanges two folders, as another user can in a folder they may write to that has no sticky
// bit: in one step where the system has it (renameat2 with RENAME_EXCHANGE), else in three.
void exchange(const fs::path& a, const fs::path& b)
{
#ifdef __linux__
    ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0) << errno;
#else
    const fs::path aside = a.parent_path() / "scambio";
    fs::rename(a, aside);
    fs::rename(b, a);
    fs::rename(aside, b);
#endif
}

// The user's own "claimed" and "processed" exchanged at a chosen step of a poll, the first that
// names a file in `trigger_in`.
class ExchangesFolders : public platform::FileOperations {
public:
    ExchangesFolders(fs::path trigger_in, fs::path a, fs::path b)
        : trigger_in_(std::move(trigger_in)), a_(std::move(a)), b_(std::move(b))
    {
    }
    bool held_for_writing(const platform::OpenFolder& folder, const fs::path& name) const override
    {
        exchange_at(folder.path() / name);
        return platform::FileOperations::held_for_writing(folder, name);
    }
    std::error_code rename_no_replace(const platform::OpenFolder& from_folder, const fs::path& from,
                                      const platform::OpenFolder& to_folder, const fs::path& to) const override
    {
        exchange_at(to_folder.path() / to);
        return platform::FileOperations::rename_no_replace(from_folder, from, to_folder, to);
    }

private:
    void exchange_at(const fs::path& file) const
    {
        if (exchanged_ || file.parent_path() != trigger_in_) return;
        exchanged_ = true;
        exchange(a_, b_);
    }
    fs::path trigger_in_, a_, b_;
    mutable bool exchanged_ = false;
};

// The user's own "claimed" and "processed" exchanged by someone else: between two polls, or
// while a poll claims or archives. No poll takes an archived file for a claim to record again:
// the poll that meets the exchange stops, before any record of what it took, and says why; with
// the folders back in place every operation is recorded once.
TEST_F(ArchiveFolderTest, ClaimedAndProcessedExchangedStopTheCheckAndNothingIsRecordedTwice)
{
    struct Case {
        const char* label;
        std::string exchanged_at;  // the step, as in ExchangesFolders ("" between the polls)
        bool first_poll_records;
        std::string why;  // of the stop
    };
    const std::string exchanged = "è la cartella che finora era {processed}, scambiata da un altro utente o programma; "
                                  "rimetti le cartelle al loro posto, poi riattiva il controllo automatico";
    const Case cases[] = {
        {"between two polls", "", true, exchanged},
        {"while a poll claims", "inbox", false, "è stata sostituita durante il controllo"},
        {"while a poll archives", "processed", true, exchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Windows' steps go by the path, and only the folder's access list lets a rename of the
        // user's folder happen there: a poll under way follows an exchange.
        if (!posix_system && c.exchanged_at == "inbox") continue;
        TempDir case_temp;
        session = testing::monitoring_session(case_temp / "data");
        window = FakeWindow();
        ASSERT_FALSE(ensure_data_folders(session.data_dir));
        fs::create_directories(inbox() / "claimed");
        const std::vector<std::string> names = {"a.json", "b.json", "c.json"};
        for (const std::string& name : names) write_old(inbox() / name, R"({"system": ")" + name + "\"}");
        const fs::path trigger = c.exchanged_at == "inbox" ? inbox() : c.exchanged_at.empty() ? fs::path() : processed();

        poll_inbox(&window, session, now, ExchangesFolders(trigger, inbox() / "claimed", processed()));
        if (c.exchanged_at.empty()) exchange(inbox() / "claimed", processed());
        if (c.first_poll_records) {
            ASSERT_EQ(sources(), names) << window.status_text_;
            poll_inbox(&window, session, now + 3);
        }

        std::string why = c.why;
        if (const auto at = why.find("{processed}"); at != std::string::npos) why.replace(at, 11, display_path(processed()));
        EXPECT_EQ(window.status_text_,
                  "Controllo automatico fermato: impossibile usare " + display_path(inbox() / "claimed") + ": " + why);
        EXPECT_FALSE(session.state.settings.monitoring);
        EXPECT_EQ(saved_register().events, session.state.events);
        EXPECT_EQ(sources(), c.first_poll_records ? names : std::vector<std::string>{});
        // The folders back in their places: nothing left waiting, nothing recorded twice.
        exchange(inbox() / "claimed", processed());
        session.state.settings.monitoring = true;
        ASSERT_NO_FATAL_FAILURE(testing::poll_until_empty(window, session, now + 6));
        EXPECT_EQ(sources(), names);
        EXPECT_EQ(files_waiting(session.data_dir), 0u);
        for (const std::string& name : names) EXPECT_TRUE(fs::exists(processed() / name)) << name;
    }
}

// The archive cleaned up between polls: "processed" and "rejected", or the whole inbox, removed,
// and made again by the next poll. ext4 gives a freed number to the next folder made, so the
// folders made again take each other's old numbers: they are new folders all the same, and the
// check goes on, round after round.
TEST_F(ArchiveFolderTest, FoldersRemovedBetweenPollsAreNewFoldersAndTheCheckGoesOn)
{
    SKIP_ON_WINDOWS("wine gives a folder made again ext4's number, which NTFS never does");
    const struct {
        const char* label;
        std::vector<std::string> removed;  // in the inbox; "" the inbox itself
    } cases[] = {
        {"processed and rejected", {"processed", "rejected"}},
        {"the whole inbox", {""}},
    };
    constexpr int rounds = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir case_temp;
        session = testing::monitoring_session(case_temp / "data");
        window = FakeWindow();
        std::uint64_t second = now;
        for (int round = 0; round < rounds; ++round) {
            // Made again by the poll, the writer's next file after it.
            poll_inbox(&window, session, second += 3);
            const std::string name = "evento-" + std::to_string(round) + ".json";
            write_old(inbox() / name, R"({"system": "chat"})");
            poll_inbox(&window, session, second += 3);
            ASSERT_TRUE(session.state.settings.monitoring) << "round " << round << ": " << window.status_text_;
            ASSERT_EQ(sources().size(), static_cast<std::size_t>(round + 1)) << "round " << round;
            ASSERT_EQ(sources().back(), name);
            ASSERT_TRUE(fs::exists(processed() / name)) << "round " << round;
            for (const std::string& folder : c.removed) fs::remove_all(inbox() / folder);
        }
    }
}

// A stop for the inbox's folders under each other's names holds until they are back in their
// places: switched on again before, the check stops again and records nothing (an archived file
// must never be taken for a claim); with the folders put back it goes on, and a new exchange
// stops it again.
TEST_F(ArchiveFolderTest, AnExchangeStopsTheCheckUntilTheFoldersAreBackInTheirPlaces)
{
    ASSERT_FALSE(ensure_data_folders(session.data_dir));
    const std::string operation = R"({"system": "chat"})";
    write_old(inbox() / "a.json", operation);
    poll();
    ASSERT_EQ(sources(), std::vector<std::string>{"a.json"});
    const std::string stopped = "Controllo automatico fermato: impossibile usare " + display_path(processed()) +
                                ": è la cartella che finora era " + display_path(rejected()) +
                                ", scambiata da un altro utente o programma; rimetti le cartelle al loro posto, poi "
                                "riattiva il controllo automatico";

    exchange(processed(), rejected());
    write_old(inbox() / "b.json", operation);
    poll_inbox(&window, session, now + 3);
    EXPECT_EQ(window.status_text_, stopped);
    EXPECT_FALSE(session.state.settings.monitoring);

    toggle_automatic_check(&window, session);
    poll_inbox(&window, session, now + 6);
    EXPECT_EQ(window.status_text_, stopped);
    EXPECT_FALSE(session.state.settings.monitoring);
    EXPECT_EQ(sources(), std::vector<std::string>{"a.json"});

    exchange(processed(), rejected());
    toggle_automatic_check(&window, session);
    poll_inbox(&window, session, now + 9);
    EXPECT_TRUE(session.state.settings.monitoring) << window.status_text_;
    EXPECT_EQ(window.status_text_, "1 operazioni verificate dalla cartella inbox.");
    EXPECT_EQ(sources(), (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_TRUE(fs::exists(processed() / "b.json"));

    exchange(processed(), rejected());
    write_old(inbox() / "c.json", operation);
    poll_inbox(&window, session, now + 12);
    EXPECT_EQ(window.status_text_, stopped);
    EXPECT_EQ(sources(), (std::vector<std::string>{"a.json", "b.json"}));
}

// The look at the inbox's folders before the records are saved fails (a network drive that does
// not answer, a folder removed meanwhile): the check stops and says so, with the system's reason,
// nothing recorded; switched on again, every file is recorded once.
TEST_F(ArchiveFolderTest, ALookThatFailsAtThePollsEndIsSaidAsSuch)
{
    // The look at one folder fails as a network drive's may, or the folder is removed as the poll
    // claims its first file.
    class FailingLook : public platform::FileOperations {
    public:
        FailingLook(fs::path folder, bool removed) : folder_(std::move(folder)), removed_(removed) {}
        std::error_code rename_no_replace(const platform::OpenFolder& from_folder, const fs::path& from,
                                          const platform::OpenFolder& to_folder, const fs::path& to) const override
        {
            if (removed_ && fs::exists(folder_)) fs::remove(folder_);
            return platform::FileOperations::rename_no_replace(from_folder, from, to_folder, to);
        }
        std::optional<platform::FileIdentity> identify(const platform::OpenFolder& parent, const fs::path& name,
                                                       std::error_code& error) const override
        {
            if (!removed_ && parent.path() / name == folder_) return failed(error);
            return platform::FileOperations::identify(parent, name, error);
        }
        std::optional<platform::FileIdentity> identify(const fs::path& path, std::error_code& error) const override
        {
            if (!removed_ && path == folder_) return failed(error);
            return platform::FileOperations::identify(path, error);
        }
        static std::error_code no_answer() { return std::make_error_code(std::errc::io_error); }

    private:
        static std::optional<platform::FileIdentity> failed(std::error_code& error)
        {
            error = no_answer();
            return std::nullopt;
        }
        fs::path folder_;
        bool removed_;
    };
    const struct {
        const char* label;
        std::string folder;  // in the inbox; "" the inbox itself
        bool removed;
    } cases[] = {
        {"the inbox does not answer", "", false},
        {"processed does not answer", "processed", false},
        {"rejected removed", "rejected", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir case_temp;
        session = testing::monitoring_session(case_temp / "data");
        window = FakeWindow();
        ASSERT_FALSE(ensure_data_folders(session.data_dir));
        const std::vector<std::string> names = {"a.json", "b.json"};
        for (const std::string& name : names) write_old(inbox() / name, R"({"system": "chat"})");
        const fs::path folder = c.folder.empty() ? inbox() : inbox() / c.folder;

        poll_inbox(&window, session, now, FailingLook(folder, c.removed));

        const std::string said = "Controllo automatico fermato: impossibile esaminare " + display_path(folder) + ": ";
        EXPECT_EQ(window.status_text_.substr(0, said.size()), said) << window.status_text_;
        if (!c.removed) {
            EXPECT_EQ(window.status_text_, said + platform::os_error_text(FailingLook::no_answer()));
        }
        EXPECT_FALSE(session.state.settings.monitoring);
        EXPECT_TRUE(session.state.events.empty());

        toggle_automatic_check(&window, session);
        ASSERT_NO_FATAL_FAILURE(testing::poll_until_empty(window, session, now + 3));
        EXPECT_EQ(sources(), names);
        for (const std::string& name : names) EXPECT_TRUE(fs::exists(processed() / name)) << name;
    }
}

#ifndef _WIN32
// An inbox folder that others may write to gets the sticky bit, with which only an entry's owner
// can rename it there; one a group shares on purpose (set-group-ID) is left to its members.
TEST_F(ArchiveFolderTest, InboxFoldersOthersMayWriteToKeepTheirEntriesToTheirOwners)
{
    struct Case {
        mode_t before;
        mode_t after;
    };
    const Case cases[] = {
        {0777, 01777},
        {0775, 01775},
        {0755, 0755},
        {02775, 02775},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before));
        TempDir case_temp;
        session = testing::monitoring_session(case_temp / "data");
        ASSERT_FALSE(ensure_data_folders(session.data_dir));
        fs::create_directories(inbox() / "claimed");
        for (const fs::path& folder : {inbox(), inbox() / "claimed", processed(), rejected()}) {
            ASSERT_EQ(::chmod(folder.c_str(), c.before), 0) << folder;
        }
        write_old(inbox() / "a.json", R"({"system": "a"})");

        poll();

        ASSERT_EQ(sources(), std::vector<std::string>{"a.json"}) << window.status_text_;
        for (const fs::path& folder : {inbox(), inbox() / "claimed", processed(), rejected()}) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.after) << folder;
        }
    }
}
#endif

// Start-up archives the claims that the register holds already, without a poll.
TEST_F(ArchiveFolderTest, StartUpMovesNoRecordedClaimThroughALink)
{
    SKIP_ON_WINDOWS("a plain user cannot make symbolic links");
    ASSERT_FALSE(ensure_data_folders(session.data_dir));
    fill();
    const fs::path claimed = inbox() / "claimed" / "1700000000" / "già.json";
    write_file(claimed, R"({"system": "già"})");
    EventRecord recorded;
    recorded.occurredAt = 1700000000;
    recorded.sourceFile = "già.json";
    session.state.events.push_back(recorded);
    ASSERT_TRUE(plant("processed", true));

    testing::archive_recorded_claims(session.data_dir, session.state.events, now);

    EXPECT_EQ(names_in(documents()), std::vector<std::string>{"lettera.txt"});
    EXPECT_TRUE(fs::exists(claimed));
}

// The rejected-files text shows reasons of the user's own, never text files behind a link.
TEST_F(ArchiveFolderTest, TheRejectedFilesTextReadsNothingThroughALink)
{
    SKIP_ON_WINDOWS("a plain user cannot make symbolic links");
    ASSERT_FALSE(ensure_data_folders(session.data_dir));
    fill();
    write_file(documents() / "password.reason.txt", "segreta");
    ASSERT_TRUE(plant("rejected", true));

    EXPECT_EQ(list_rejected_files(session.data_dir), std::vector<std::string>{});
}

#ifndef _WIN32
// The status text of one poll of `data_dir`, made as an ordinary user (root reads every
// folder): the tests' user, or "nobody" when they run as root.
std::string poll_status_as_ordinary_user(const fs::path& data_dir)
{
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string status = "no ordinary user";
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || (nobody != nullptr && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
                                 ::setuid(nobody->pw_uid) == 0)) {
            try {
                Session session = testing::monitoring_session(data_dir);
                FakeWindow window;
                poll_inbox(&window, session, now);
                status = window.status_text_;
            } catch (...) {
                status = "threw";
            }
        }
        (void)!::write(out[1], status.data(), status.size());
        std::_Exit(0);
    }
    ::close(out[1]);
    std::string status;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) status.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int ended = 0;
    ::waitpid(child, &ended, 0);
    return status;
}

// Gives `data` and everything in it to `user`.
void give_all_to(const fs::path& data, const passwd& user)
{
    ASSERT_EQ(::chown(data.c_str(), user.pw_uid, user.pw_gid), 0);
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        ASSERT_EQ(::chown(entry.path().c_str(), user.pw_uid, user.pw_gid), 0);
    }
}
#endif

// "claimed" that the user cannot read: the owner tells whether it is another user's folder.
TEST(ClaimedFolderOwner, AnUnreadableClaimedFolderIsNamedByItsOwner)
{
    SKIP_ON_WINDOWS("folder modes and owners are POSIX");
#ifndef _WIN32
    const bool root = ::geteuid() == 0;
    const passwd* nobody = ::getpwnam("nobody");
    if (root && nobody == nullptr) GTEST_SKIP() << "no ordinary user to run as";
    for (const bool users_own : {true, false}) {
        SCOPED_TRACE(users_own ? "the user's own, mode 000" : "another user's, mode 700");
        if (!users_own && !root) {
            std::cout << "[  SKIPPED ] another user's folder: only root can give it to one\n";
            continue;
        }
        TempDir temp;
        const fs::path data = temp / "data";
        const fs::path claimed = data / "inbox" / "claimed";
        ASSERT_FALSE(ensure_data_folders(data));
        fs::create_directory(claimed);
        write_old(data / "inbox" / "uno.json", R"({"system": "uno"})");
        if (root) {
            // The data folder is the ordinary user's, "claimed" too unless it is root's.
            ASSERT_NO_FATAL_FAILURE(give_all_to(data, *nobody));
            if (!users_own) {
                ASSERT_EQ(::chown(claimed.c_str(), 0, 0), 0);
            }
        }
        fs::permissions(claimed, users_own ? fs::perms::none : fs::perms::owner_all);

        const std::string status = poll_status_as_ordinary_user(data);

        const std::string why = users_own ? "impossibile leggere " + display_path(claimed) + ": " +
                                                testing::error_text(std::errc::permission_denied)
                                          : "impossibile usare " + display_path(claimed) +
                                                ": è una cartella di un altro utente";
        EXPECT_EQ(status, "Controllo automatico fermato: " + why);
        EXPECT_TRUE(fs::exists(data / "inbox" / "uno.json"));
    }
#endif
}

// A claim folder of the user's own that the user cannot read (mode 000) was made by this
// application: it is not named among the entries that others put there.
TEST(ClaimedFolderOwner, AnUnreadableClaimFolderOfTheUsersOwnIsNotNamedAsAnothers)
{
    SKIP_ON_WINDOWS("folder modes and owners are POSIX");
#ifndef _WIN32
    const bool root = ::geteuid() == 0;
    const passwd* nobody = ::getpwnam("nobody");
    if (root && nobody == nullptr) GTEST_SKIP() << "no ordinary user to run as";
    TempDir temp;
    const fs::path data = temp / "data";
    const fs::path folder = data / "inbox" / "claimed" / "1700000000";
    ASSERT_FALSE(ensure_data_folders(data));
    fs::create_directories(folder);
    write_old(folder / "rimasto.json", R"({"system": "rimasto"})");
    write_old(data / "inbox" / "uno.json", R"({"system": "uno"})");
    if (root) {
        ASSERT_NO_FATAL_FAILURE(give_all_to(data, *nobody));
    }
    fs::permissions(folder, fs::perms::none);

    EXPECT_EQ(poll_status_as_ordinary_user(data), "1 operazioni verificate dalla cartella inbox.");

    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(folder / "rimasto.json"));
#endif
}

#ifndef _WIN32
constexpr gid_t shared_group = 4250;

// A data folder that a group shares on purpose (setgid, writable by the group, made by root),
// of which only the folder itself is prepared.
fs::path group_data_folder(const TempDir& temp)
{
    EXPECT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const fs::path data = temp / "data";
    fs::create_directories(data);
    EXPECT_EQ(::chown(data.c_str(), 0, shared_group), 0);
    EXPECT_EQ(::chmod(data.c_str(), 02770), 0);
    return data;
}

// One member's turn: reads the register as the turns before left it, records a project, and
// runs the automatic check on a file of the turn's own. False, said on the error stream, when
// any of it fails.
bool take_a_turn(const fs::path& data, std::size_t turn)
{
    const auto failed = [](const std::string& why) {
        std::cerr << "turn as " << ::geteuid() << ": " << why << "\n";
        return false;
    };
    const RegisterLoad load = load_register(data);
    if (load.which != (turn == 0 ? RegisterLoadCase::missing : RegisterLoadCase::loaded)) return failed(load.detail);
    Session session = testing::monitoring_session(data);
    session.state = load.state;
    session.state.settings.monitoring = true;
    if (session.state.events.size() != turn) return failed("events: " + std::to_string(session.state.events.size()));
    session.state.projects.push_back({"turno " + std::to_string(turn), 1765000000 + static_cast<std::int64_t>(turn)});
    if (MaybeError error = save_state(session)) return failed(*error);
    write_old(data / "inbox" / ("turno-" + std::to_string(turn) + ".json"),
              R"({"system": "turno-)" + std::to_string(turn) + R"("})");
    FakeWindow window;
    poll_inbox(&window, session, now + turn);
    if (window.status_text_ != "1 operazioni verificate dalla cartella inbox.") return failed(window.status_text_);
    if (MaybeError error = save_state(session)) return failed(*error);
    return true;
}

// Two members of the group take turns, each under the same umask: each reads the register the
// other saved and runs the automatic check in the folders the other made; at the end every
// record of both is in the register, and what they made is the group's to read and write.
TEST(GroupDataFolder, EachMemberWorksThereWhateverTheUmask)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    for (const mode_t umask : {mode_t{077}, mode_t{022}, mode_t{002}}) {
        SCOPED_TRACE("umask " + std::to_string(umask));
        TempDir temp;
        const fs::path data = group_data_folder(temp);
        const testing::AnotherUser::Account members[] = {{4242, 4242, {shared_group}, umask},
                                                         {4243, 4243, {shared_group}, umask}};
        constexpr std::size_t turns = 4;
        for (std::size_t turn = 0; turn < turns; ++turn) {
            const testing::AnotherUser member(members[turn % 2], [&] { return take_a_turn(data, turn); });
            ASSERT_TRUE(member.held()) << "turn " << turn;
        }
        const AppState saved = testing::saved_register(data);
        ASSERT_EQ(saved.projects.size(), turns);
        ASSERT_EQ(saved.events.size(), turns);
        for (const fs::path& made : {data / "inbox", data / "inbox" / "processed", data / "inbox" / "rejected",
                                     data / "inbox" / "claimed", data / "state.json"}) {
            struct stat st {};
            ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
            EXPECT_EQ(st.st_gid, shared_group) << made;
            const mode_t group_access = S_ISDIR(st.st_mode) ? S_IRWXG : S_IRGRP | S_IWGRP;
            EXPECT_EQ(st.st_mode & group_access, group_access) << made;
            EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << made;
        }
    }
}

// In the group's folder, a folder where "processed" belongs that the member's group cannot
// write stops the member's check as another user's folder does anywhere; one that a member
// made there is the group's.
TEST(GroupDataFolder, AFolderTheGroupCannotWriteStillStopsTheCheck)
{
    if (::geteuid() != 0) GTEST_SKIP() << "acting as other users needs root";
    struct Case {
        const char* label;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool stops;
    };
    const Case cases[] = {{"a folder of a user outside the group", 4244, 4244, 02770, true},
                          {"a member's folder the group cannot write", 4242, shared_group, 02755, true},
                          {"a member's folder of the group", 4242, shared_group, 02770, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir temp;
        const fs::path data = group_data_folder(temp);
        ASSERT_FALSE(ensure_data_folders(data));
        const fs::path processed = data / "inbox" / "processed";
        ASSERT_EQ(::chown(processed.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(processed.c_str(), c.mode), 0);
        write_old(data / "inbox" / "uno.json", R"({"system": "uno"})");
        ASSERT_EQ(::chown((data / "inbox" / "uno.json").c_str(), 4243, 4243), 0);
        const std::string expected = c.stops ? "Controllo automatico fermato: impossibile usare " +
                                                   display_path(processed) + ": è una cartella di un altro utente"
                                             : "1 operazioni verificate dalla cartella inbox.";
        const testing::AnotherUser member({4243, 4243, {shared_group}, mode_t{022}}, [&] {
            Session session = testing::monitoring_session(data);
            FakeWindow window;
            poll_inbox(&window, session, now);
            if (window.status_text_ != expected) std::cerr << window.status_text_ << "\n";
            return window.status_text_ == expected;
        });
        EXPECT_TRUE(member.held());
        EXPECT_EQ(fs::exists(data / "inbox" / "uno.json"), c.stops);
    }
}
#endif

}  // namespace
}  // namespace velmora
