// An inbox of 1000 small operation files on the full register: the poll, its final save
// included, against two floors made of plain system calls on the same files and bytes: the
// durable sequence an exactly-once poll cannot do without (claim by rename and read, one flush
// of the inbox and the claim folder, write+fsync+rename+folder fsync of the register the poll
// wrote, archive by rename), and the bare one (list the folder, read each file whole, rename
// it, write+fsync+rename the register); and the scan alone against the floor of just reading
// and renaming the files. Each iteration times the work and each of its floors, so a busy
// machine weighs on them alike. The ratios are printed.

#include "register_fixture.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "compliance/operations/inbox/inbox.h"
#include "compliance/operations/operation_rules.h"
#include "../tests/support/fake_window.h"

namespace {

using namespace velmora;
using namespace velmora::bench;

constexpr int file_count = 1000;
constexpr std::uint64_t now = 1785628800;
// The whole inbox in one poll: the figures are about the work per file.
const PollLimits unbounded{file_count, max_events, std::chrono::hours(1)};

constexpr std::string_view operation =
    R"({"system": "assistente-clienti", "affectsPerson": true, "humanOversight": false, )"
    R"("aiInteraction": true, "disclosure": true, "publicAiContent": false, "labelled": null})";

// A fresh inbox of `file_count` files and empty destination folders in `data`. The claim
// folders stay, as they do between the polls of a running application.
void fill_inbox(const fs::path& data)
{
    const fs::path inbox = data / "inbox";
    fs::remove_all(inbox / "processed");
    fs::remove_all(inbox / "rejected");
    fs::create_directories(inbox / "processed");
    fs::create_directories(inbox / "rejected");
    for (int i = 0; i < file_count; ++i) {
        const fs::path file = inbox / ("op-" + std::to_string(i) + ".json");
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        plain_write_all(fd, operation);
        ::close(fd);
    }
}

// The ".json" names of a folder in name order, listed with plain system calls.
std::vector<std::string> plain_json_names(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = ::readdir(dir)) {
        const std::size_t n = std::strlen(entry->d_name);
        if (n > 5 && std::strcmp(entry->d_name + n - 5, ".json") == 0) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A file read whole with plain system calls, its bytes thrown away.
void plain_read_whole(const std::string& file)
{
    char buffer[4096];
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
}

// The least any poll does with the files: list the folder, read each ".json" file whole in
// name order, rename it into "processed".
void plain_read_and_rename(const fs::path& data)
{
    const std::string inbox = (data / "inbox").string();
    const std::vector<std::string> names = plain_json_names(inbox);
    for (const std::string& name : names) {
        const std::string from = inbox + "/" + name;
        plain_read_whole(from);
        const std::string to = inbox + "/processed/" + name;
        if (::rename(from.c_str(), to.c_str()) != 0) throw std::runtime_error("rename failed");
    }
}

// The claim folder of the exactly-once floor, made before it is timed: a plain program would
// keep one for good.
std::string plain_claim_folder(const fs::path& data)
{
    const std::string claim = (data / "inbox" / "claimed").string();
    if (::mkdir(claim.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error("mkdir failed");
    return claim;
}

// The least an exactly-once poll does with the same files, in plain system calls: claim each
// file by a rename into the claim folder and read it, flush the inbox and the claim folder
// once, save the register (write, flush, rename, flush of its folder), then archive each file
// by a rename.
void plain_exactly_once(const fs::path& data, const std::string& claim, std::string_view register_bytes)
{
    const std::string inbox = (data / "inbox").string();
    const std::vector<std::string> names = plain_json_names(inbox);
    for (const std::string& name : names) {
        const std::string from = inbox + "/" + name;
        const std::string to = claim + "/" + name;
        if (::rename(from.c_str(), to.c_str()) != 0) throw std::runtime_error("rename failed");
        plain_read_whole(to);
    }
    for (const std::string& folder : {inbox, claim}) plain_flush_folder(folder.c_str());
    plain_save(data, register_bytes, true);
    for (const std::string& name : names) {
        const std::string from = claim + "/" + name;
        const std::string to = inbox + "/processed/" + name;
        if (::rename(from.c_str(), to.c_str()) != 0) throw std::runtime_error("rename failed");
    }
}

void BM_PollWithSaveAgainstFloor(benchmark::State& state)
{
    TempFolder folder;
    const fs::path data = folder.path / "data";
    if (save_state(data, the_register(1))) state.SkipWithError("save failed");
    testing::FakeWindow window;
    StepTimes times;
    std::uint64_t second = 0;
    for (auto _ : state) {
        fill_inbox(data);
        Session session;
        session.data_dir = data;
        session.state = the_register(1);
        session.state.settings.monitoring = true;
        // A second of its own, as every poll of a running application has.
        const double poll = timed([&] { poll_inbox(&window, session, now + second++, platform::system_files(), unbounded); });
        if (session.state.events.size() != max_events || !session.state.settings.monitoring) {
            state.SkipWithError("the poll did not take every file");
        }

        // The same files again, and the very bytes the poll saved.
        const std::string bytes = file_bytes(data / "state.json");
        fill_inbox(data);
        times.add("poll", poll);
        times.add("floor", timed([&] {
            plain_read_and_rename(data);
            plain_save(data, bytes, false);
        }));
        fill_inbox(data);
        const std::string claim = plain_claim_folder(data);
        times.add("exactly_once_floor", timed([&] { plain_exactly_once(data, claim, bytes); }));
        state.SetIterationTime(poll);
    }
    times.report(state);
}
BENCHMARK(BM_PollWithSaveAgainstFloor)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// The file work alone (read and parse every file, then move it) against reading and renaming
// the same files.
void BM_ScanAgainstFloor(benchmark::State& state)
{
    TempFolder folder;
    const fs::path data = folder.path / "data";
    if (ensure_data_folders(data)) state.SkipWithError("folders");
    StepTimes times;
    for (auto _ : state) {
        fill_inbox(data);
        InboxBatch batch;
        InboxArchive archived;
        const double scan = timed([&] {
            // As a poll does: the inbox's folders opened once, every step made in them.
            auto folders = inbox_detail::open_inbox_folders(data, true);
            if (!folders) return;
            batch = take_inbox_files(std::move(folders).value(), now, {}, platform::system_files(), unbounded, {});
            archived = archive_inbox_files(data, batch, now);
        });
        if (batch.failure || archived.failure || batch.files.size() != file_count) state.SkipWithError("scan");
        fill_inbox(data);
        times.add("scan", scan);
        times.add("floor", timed([&] { plain_read_and_rename(data); }));
        state.SetIterationTime(scan);
    }
    times.report(state);
}
BENCHMARK(BM_ScanAgainstFloor)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return run_benchmarks(argc, argv, "milliseconds", [](const RatioReporter& r) {
        print_ratio("poll of 1000 files with its save / exactly-once floor", r.counter("BM_PollWithSaveAgainstFloor:poll_ms"),
                    r.counter("BM_PollWithSaveAgainstFloor:exactly_once_floor_ms"), "(<= 1.1)");
        print_ratio("poll of 1000 files with its save / plain read+rename+save", r.counter("BM_PollWithSaveAgainstFloor:poll_ms"),
                    r.counter("BM_PollWithSaveAgainstFloor:floor_ms"));
        print_ratio("scan of 1000 files / plain read+rename", r.counter("BM_ScanAgainstFloor:scan_ms"),
                    r.counter("BM_ScanAgainstFloor:floor_ms"));
    });
}
