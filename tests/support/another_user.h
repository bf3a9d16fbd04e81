#pragma once

// A process of another local user (nobody, or an account of the test's own: its groups and
// umask), started by a test run as root, that does what `hold` says as that user and keeps it
// until the end of the scope.

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <vector>

namespace velmora::testing {

class AnotherUser {
public:
    static constexpr uid_t uid = 65534;

    // An account that need not be known to the system.
    struct Account {
        uid_t uid;
        gid_t gid;
        std::vector<gid_t> groups;       // the supplementary groups
        std::optional<mode_t> umask;     // none: the test's own
    };

    explicit AnotherUser(const std::function<bool()>& hold) : AnotherUser(Account{uid, uid, {}, std::nullopt}, hold) {}

    AnotherUser(const Account& account, const std::function<bool()>& hold)
    {
        int ready[2];
        int done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            if (account.umask) ::umask(*account.umask);
            const bool held = ::setgroups(account.groups.size(), account.groups.data()) == 0 &&
                              ::setgid(account.gid) == 0 && ::setuid(account.uid) == 0 && hold();
            const char answer = held ? '1' : '0';
            (void)!::write(ready[1], &answer, 1);
            char ignored;
            (void)!::read(done[0], &ignored, 1);  // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char answer = '0';
        held_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~AnotherUser() { let_go(); }
    AnotherUser(const AnotherUser&) = delete;
    AnotherUser& operator=(const AnotherUser&) = delete;

    bool held() const { return held_; }

    // Ends the process now, and with it all it holds.
    void let_go()
    {
        if (done_ >= 0) ::close(done_);
        done_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool held_ = false;
};

}  // namespace velmora::testing
#endif
