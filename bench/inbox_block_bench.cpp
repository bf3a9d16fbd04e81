// How long the inbox holds the window: every poll runs on the window's thread, so the longest
// poll is the longest the window stays blocked. On the full register: 10,000 broken files and
// 10,000 valid ones dropped at once, polled until the inbox is empty (the longest poll and the
// number of polls); and one broken file refused beside 100,000 earlier reason files against
// the same with none, the rejected-files text rebuilt as the poll does (and as start-up does);
// 10,000 claim folders left by earlier runs, and start-up's slices over 5,000 recorded claims.

#include "register_fixture.h"

#include <algorithm>
#include <cstdio>

#include "compliance/operations/inbox/inbox.h"
#include "../tests/support/fake_window.h"

namespace {

using namespace velmora;
using namespace velmora::bench;

// "op-00042.json": the name of the i-th file, in name order.
std::string op_name(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "op-%05d.json", i);
    return name;
}

void write_plain(const fs::path& file, std::string_view text)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    plain_write_all(fd, text);
    ::close(fd);
}

// A fresh data folder on the full register, with `count` inbox files of `text`.
void fill(const fs::path& data, int count, std::string_view text)
{
    fs::remove_all(data);
    if (ensure_data_folders(data)) throw std::runtime_error("folders");
    if (save_state(data, the_register(1))) throw std::runtime_error("save");
    for (int i = 0; i < count; ++i) {
        write_plain(data / "inbox" / op_name(i), text);
    }
}

// Polls until the inbox is empty; the longest poll and the number of polls.
void drain(benchmark::State& state, const fs::path& data)
{
    testing::FakeWindow window;
    Session session;
    session.data_dir = data;
    session.state = the_register(1);
    session.state.settings.monitoring = true;
    double longest = 0;
    int polls = 0;
    for (std::uint64_t now = 1785628800; files_waiting(data) > 0 && polls < 1000; now += 3, ++polls) {
        longest = std::max(longest, timed([&] { poll_inbox(&window, session, now); }));
        if (!session.state.settings.monitoring) state.SkipWithError(window.status_text_.c_str());
    }
    state.counters["longest_poll_ms"] = 1000 * longest;
    state.counters["polls"] = polls;
}

void BM_TenThousandBrokenFiles(benchmark::State& state)
{
    TempFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        fill(folder.path / "data", 10000, R"({"system": "rotto", "nota": 1})");
        state.ResumeTiming();
        drain(state, folder.path / "data");
    }
}
BENCHMARK(BM_TenThousandBrokenFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TenThousandValidFiles(benchmark::State& state)
{
    TempFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        fill(folder.path / "data", 10000, R"({"system": "assistente", "aiInteraction": true, "disclosure": true})");
        state.ResumeTiming();
        drain(state, folder.path / "data");
    }
}
BENCHMARK(BM_TenThousandValidFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

// One broken file refused with `reasons` earlier reason files in "rejected".
void BM_OneRefusedBesideReasonFiles(benchmark::State& state)
{
    const int reasons = static_cast<int>(state.range(0));
    TempFolder folder;
    const fs::path data = folder.path / "data";
    fill(data, 0, "");
    for (int i = 0; i < reasons; ++i) {
        write_plain(data / "inbox" / "rejected" / ("old-" + std::to_string(i) + ".json"), "x");
        write_plain(data / "inbox" / "rejected" / ("old-" + std::to_string(i) + ".reason.txt"),
                    "JSON non valido: expected value at line 1 column 1");
    }
    testing::FakeWindow window;
    StepTimes times;
    std::uint64_t now = 1785628800;
    // As start-up leaves it.
    Session session;
    session.data_dir = data;
    session.rejected_lines = list_rejected_lines(data);
    for (auto _ : state) {
        write_plain(data / "inbox" / ("nuovo-" + std::to_string(now) + ".json"), "x");
        session.state = the_register(1);
        session.state.settings.monitoring = true;
        const double poll = timed([&] { poll_inbox(&window, session, now); });
        now += 3;
        times.add("poll", poll);
        times.add("startup_list", timed([&] { benchmark::DoNotOptimize(list_rejected_lines(data)); }));
        state.SetIterationTime(poll);
    }
    times.report(state);
}
BENCHMARK(BM_OneRefusedBesideReasonFiles)->Arg(0)->Arg(100000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// 10,000 claim folders left by earlier runs, one file each: read again and recorded by the
// polls (their records are not in the register), then 5,000 whose records are, finished by
// start-up a slice at a time, as the application does after its first frame.
void fill_claims(const fs::path& data, int count)
{
    fill(data, 0, "");
    for (int i = 0; i < count; ++i) {
        const fs::path folder = data / "inbox" / "claimed" / std::to_string(1700000000 + i);
        fs::create_directory(folder.parent_path());
        fs::create_directory(folder);
        write_plain(folder / op_name(i), R"({"system": "assistente", "aiInteraction": true, "disclosure": true})");
    }
}

void BM_TenThousandClaimFolders(benchmark::State& state)
{
    TempFolder folder;
    for (auto _ : state) {
        state.PauseTiming();
        fill_claims(folder.path / "data", 10000);
        state.ResumeTiming();
        drain(state, folder.path / "data");
    }
}
BENCHMARK(BM_TenThousandClaimFolders)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FiveThousandRecordedClaims(benchmark::State& state)
{
    TempFolder folder;
    const fs::path data = folder.path / "data";
    for (auto _ : state) {
        state.PauseTiming();
        fill_claims(data, 5000);
        AppState recorded = the_register(1);
        recorded.events.clear();
        for (int i = 0; i < 5000; ++i) {
            EventRecord e;
            e.occurredAt = 1700000000 + static_cast<std::uint64_t>(i);
            e.sourceFile = op_name(i);
            recorded.events.push_back(std::move(e));
        }
        state.ResumeTiming();
        double longest = 0;
        int slices = 0;
        std::optional<std::uint64_t> from = 0;
        while (from && slices < 100000) {
            longest = std::max(longest, timed([&] {
                from = archive_recorded_claims(data, recorded.events, 1785628800, *from, PollLimits{});
            }));
            ++slices;
        }
        state.counters["longest_slice_ms"] = 1000 * longest;
        state.counters["slices"] = slices;
        if (files_waiting(data) != 0) state.SkipWithError("claims left");
    }
}
BENCHMARK(BM_FiveThousandRecordedClaims)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return run_benchmarks(argc, argv, "milliseconds", [](const RatioReporter& r) {
        std::printf("longest poll, 10,000 broken files: %.1f ms over %.0f polls (aim <= 250)\n",
                    r.counter("BM_TenThousandBrokenFiles:longest_poll_ms"), r.counter("BM_TenThousandBrokenFiles:polls"));
        std::printf("longest poll, 10,000 valid files: %.1f ms over %.0f polls (aim <= 250)\n",
                    r.counter("BM_TenThousandValidFiles:longest_poll_ms"), r.counter("BM_TenThousandValidFiles:polls"));
        std::printf("longest poll, 10,000 leftover claim folders: %.1f ms over %.0f polls (aim <= 250)\n",
                    r.counter("BM_TenThousandClaimFolders:longest_poll_ms"), r.counter("BM_TenThousandClaimFolders:polls"));
        std::printf("start-up, 5,000 recorded claims: longest slice %.1f ms over %.0f slices (aim <= 250)\n",
                    r.counter("BM_FiveThousandRecordedClaims:longest_slice_ms"),
                    r.counter("BM_FiveThousandRecordedClaims:slices"));
        std::printf("poll refusing one file beside 100,000 reason files: %.1f ms, with none: %.1f ms (aim: +250 at most)\n",
                    r.counter("BM_OneRefusedBesideReasonFiles/100000:poll_ms"),
                    r.counter("BM_OneRefusedBesideReasonFiles/0:poll_ms"));
        std::printf("rejected-files text at start-up beside 100,000 reason files: %.1f ms\n",
                    r.counter("BM_OneRefusedBesideReasonFiles/100000:startup_list_ms"));
    });
}
