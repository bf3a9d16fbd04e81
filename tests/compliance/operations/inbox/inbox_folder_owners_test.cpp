// The inbox's own folders when the inbox is shared: a folder of the user's own that cannot be
// read is named as such, not as another user's.

#include "compliance/operations/inbox/inbox_fixture.h"

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <iostream>

namespace velmora {
namespace {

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
            ASSERT_EQ(::chown(data.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            for (const auto& entry : fs::recursive_directory_iterator(data)) {
                ASSERT_EQ(::chown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            }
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

}  // namespace
}  // namespace velmora
