// The inbox under kills: a poller is killed (SIGKILL) at a random moment of its polls, then
// started again until the inbox is empty: every operation is in the register exactly once.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"
#include "compliance/operations/inbox/inbox.h"
#include "support/fake_programs.h"
#include "support/sessions.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

constexpr std::size_t files_per_poll = 300;
constexpr int rounds = 30;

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

    // A fresh inbox of `files_per_poll` files of one to three operations, each naming its own
    // system; every 30th file is broken.
    void fill_inbox()
    {
        expected_.clear();
        broken_.clear();
        for (std::size_t i = 0; i < files_per_poll; ++i) {
            const std::string name = "op-" + std::to_string(next_++);
            if (i % 30 == 29) {
                write_file(inbox() / (name + ".json"), R"({"system": ")" + name + R"(", "nota": 1})");
                broken_.insert(name + ".json");
                continue;
            }
            std::string text = "[";
            for (std::size_t k = 0; k <= i % 3; ++k) {
                const std::string system = name + "-" + std::to_string(k);
                text += (k ? ", " : "") + std::string(R"({"system": ")") + system + R"(", "aiInteraction": true})";
                expected_[system] = 1;
            }
            write_file(inbox() / (name + ".json"), text + "]");
        }
    }

    // How often each system is in the register file, which is whole whenever it exists.
    std::map<std::string, int> recorded()
    {
        std::map<std::string, int> systems;
        if (!fs::exists(data / "state.json")) return systems;
        for (const EventRecord& e : testing::saved_register(data).events) ++systems[e.input.system];
        return systems;
    }

    // Every operation of the round once, every broken file refused; then the register and the
    // archive start again empty, so the register never reaches its cap.
    void check_exactly_once(int round)
    {
        const std::map<std::string, int> in_register = recorded();
        std::size_t lost = 0;
        std::size_t twice = 0;
        for (const auto& [system, once] : expected_) {
            const auto found = in_register.find(system);
            if (found == in_register.end()) {
                ++lost;
            } else if (found->second > 1) {
                ++twice;
            }
        }
        EXPECT_EQ(lost, 0u) << "round " << round;
        EXPECT_EQ(twice, 0u) << "round " << round;
        EXPECT_EQ(in_register.size(), expected_.size()) << "round " << round;
        for (const std::string& name : broken_) EXPECT_TRUE(fs::exists(inbox() / "rejected" / name)) << name;
        fs::remove(data / "state.json");
        fs::remove_all(inbox() / "processed");
        fs::remove_all(inbox() / "rejected");
        ASSERT_FALSE(ensure_data_folders(data).has_value());
    }

    TempDir temp;
    fs::path data = temp / "data";
    std::map<std::string, int> expected_;  // the operations of this round
    std::set<std::string> broken_;         // the refused files of this round
    int next_ = 0;
};

TEST_F(InboxUnderKills, EveryOperationIsRecordedExactlyOnce)
{
    // One whole poll, uninterrupted, gives the span in which the kills fall.
    fill_inbox();
    const auto begin = std::chrono::steady_clock::now();
    const int whole = wait_for(start_poller(data));
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0);
    check_exactly_once(-1);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> moment(0, span.count());
    for (int round = 0; round < rounds; ++round) {
        fill_inbox();
        const pid_t poller = start_poller(data);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(poller, SIGKILL);
        wait_for(poller);
        // Started again: it finishes what the killed one left, and the rest of the inbox.
        const int again = wait_for(start_poller(data));
        ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0);
        EXPECT_EQ(files_waiting(data), 0u);
        check_exactly_once(round);
    }
}

}  // namespace
}  // namespace velmora
