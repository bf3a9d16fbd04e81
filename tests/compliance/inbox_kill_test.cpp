// The inbox under kills: a poller is killed (SIGKILL) at random moments of its polls, and
// every operation whose file has left the inbox must be in the register file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "support/fake_programs.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::size_t files_per_poll = 300;
constexpr int rounds = 40;

pid_t start_poller(const fs::path& data_dir)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(INBOX_POLL_DRIVER, INBOX_POLL_DRIVER, data_dir.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

int wait_for(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

class InboxUnderKills : public ::testing::Test {
protected:
    InboxUnderKills() { EXPECT_FALSE(ensure_data_folders(data).has_value()); }

    fs::path inbox() const { return data / "inbox"; }

    // Fills the inbox up to `files_per_poll` operation files, each naming its own system.
    void fill_inbox()
    {
        std::size_t present = 0;
        for (const auto& entry : fs::directory_iterator(inbox())) present += entry.path().extension() == ".json";
        for (; present < files_per_poll; ++present) {
            const std::string name = "op-" + std::to_string(next_++);
            write_file(inbox() / (name + ".json"),
                       R"({"system": ")" + name + R"(", "aiInteraction": true, "disclosure": true})");
            waiting_.insert(name);
        }
    }

    // The systems in the register file; the file is whole whenever it exists.
    std::set<std::string> recorded()
    {
        std::set<std::string> systems;
        if (!fs::exists(data / "state.json")) return systems;
        auto state = read_state(read_file(data / "state.json"));
        EXPECT_TRUE(state.has_value()) << (state ? "" : state.error());
        if (state) {
            for (const EventRecord& e : state.value().events) systems.insert(e.input.system);
        }
        return systems;
    }

    // Every operation whose file has left the inbox since the last check is in the register;
    // then the register and the processed folder start again empty, so the register never
    // reaches its cap.
    void check_nothing_lost()
    {
        const std::set<std::string> in_register = recorded();
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (fs::exists(inbox() / (*it + ".json"))) {
                ++it;
                continue;
            }
            EXPECT_TRUE(in_register.contains(*it)) << *it << " ha lasciato la inbox ma non è nel registro";
            it = waiting_.erase(it);
        }
        fs::remove(data / "state.json");
        fs::remove_all(inbox() / "processed");
        fs::create_directories(inbox() / "processed");
    }

    TempDir temp;
    fs::path data = temp / "data";
    std::set<std::string> waiting_;  // written, not yet seen to leave the inbox
    int next_ = 0;
};

TEST_F(InboxUnderKills, EveryOperationWhoseFileLeftTheInboxIsInTheRegister)
{
    // One whole poll, uninterrupted, gives the span in which the kills fall.
    fill_inbox();
    const auto begin = std::chrono::steady_clock::now();
    const int whole = wait_for(start_poller(data));
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0);
    check_nothing_lost();
    ASSERT_TRUE(waiting_.empty());

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> moment(0, span.count());
    for (int round = 0; round < rounds; ++round) {
        fill_inbox();
        const pid_t poller = start_poller(data);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(poller, SIGKILL);
        wait_for(poller);
        check_nothing_lost();
    }

    // What the kills left in the inbox is recorded by the next poll.
    const int last = wait_for(start_poller(data));
    ASSERT_TRUE(WIFEXITED(last) && WEXITSTATUS(last) == 0);
    check_nothing_lost();
    EXPECT_TRUE(waiting_.empty());
}

}  // namespace
}  // namespace velmora
