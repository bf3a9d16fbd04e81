// Saving and loading the full register, at 1, 4 and 16 times its size, each next to its floor:
// the same bytes written, flushed and renamed (or read) with plain system calls, timed in the
// same iterations so that a busy machine weighs on both alike. The first saves and the load
// are also measured in a fresh process, as a user meets them. The ratios are printed at the
// end of the run.

#include "register_fixture.h"

#include "platform/files.h"

#include <cstring>
#include <iostream>

namespace {

using namespace velmora;
using namespace velmora::bench;

const fs::path& bench_folder()
{
    static TempFolder folder;
    return folder.path;
}

fs::path data_folder_for(int scale) { return bench_folder() / ("data-" + std::to_string(scale)); }

// Save against write+fsync+rename of the same bytes, and against that with the folder fsync
// a save also makes; the iteration's time is the save's. A run's save (checked_save) beside it.
void BM_SaveAgainstFloor(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    const AppState& full = the_register(scale);
    const fs::path data = data_folder_for(scale);
    if (save_state(data, full)) state.SkipWithError("save failed");  // folders made outside the timing
    const std::string bytes = serialize_state(full);
    // A run's save, which replaces the register file only when it is still the one it last wrote.
    Session session;
    session.data_dir = data;
    session.state = full;
    std::error_code look;
    StepTimes times;
    for (auto _ : state) {
        const double save = timed([&] {
            if (save_state(data, full)) state.SkipWithError("save failed");
        });
        times.add("save", save);
        // What a run knows of the file the plain save just wrote.
        session.register_seen = RegisterSeen{};
        session.register_seen.known = true;
        session.register_seen.file = platform::file_identity(register_path(data), look);
        times.add("checked_save", timed([&] {
            if (save_state(session)) state.SkipWithError("checked save failed");
        }));
        times.add("floor", timed([&] { plain_save(data, bytes, false); }));
        times.add("floor_folder", timed([&] { plain_save(data, bytes, true); }));
        state.SetIterationTime(save);
    }
    times.report(state);
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_SaveAgainstFloor)->Arg(1)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAgainstFloor)->Arg(4)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAgainstFloor)->Arg(16)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Load (read, check, parse) against a plain read of the same file.
void BM_LoadAgainstFloor(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    const fs::path data = data_folder_for(scale);
    if (save_state(data, the_register(scale))) state.SkipWithError("save failed");
    StepTimes times;
    for (auto _ : state) {
        const double load = timed([&] {
            RegisterLoad loaded = load_register(data);
            if (loaded.which != RegisterLoadCase::loaded) state.SkipWithError("load failed");
            benchmark::DoNotOptimize(loaded);
        });
        times.add("load", load);
        times.add("read", timed([&] { plain_read(data / "state.json"); }));
        state.SetIterationTime(load);
    }
    times.report(state);
}
BENCHMARK(BM_LoadAgainstFloor)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAgainstFloor)->Arg(4)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAgainstFloor)->Arg(16)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The first two saves of a fresh process, against the first two plain writes of a fresh
// process; each child times only its own saves.
void BM_FreshProcessSaves(benchmark::State& state)
{
    const fs::path data = data_folder_for(1);
    if (save_state(data, the_register(1))) state.SkipWithError("save failed");
    StepTimes times;
    for (auto _ : state) {
        const auto saves = run_fresh({"--fresh-saves", data.string()});
        const auto floors = run_fresh({"--fresh-plain-saves", data.string()});
        if (saves.size() != 2 || floors.size() != 2) {
            state.SkipWithError("fresh process gave no times");
            break;
        }
        times.add("first", saves[0]);
        times.add("second", saves[1]);
        times.add("floor_first", floors[0]);
        times.add("floor_second", floors[1]);
        state.SetIterationTime(saves[0]);
    }
    times.report(state);
}
BENCHMARK(BM_FreshProcessSaves)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The load of start-up in a fresh process, against a plain read in a fresh process.
void BM_FreshProcessLoad(benchmark::State& state)
{
    const fs::path data = data_folder_for(1);
    if (save_state(data, the_register(1))) state.SkipWithError("save failed");
    StepTimes times;
    for (auto _ : state) {
        const auto loaded = run_fresh({"--fresh-load", data.string()});
        const auto read = run_fresh({"--fresh-plain-read", data.string()});
        if (loaded.size() != 1 || read.size() != 1) {
            state.SkipWithError("fresh process gave no times");
            break;
        }
        times.add("load", loaded[0]);
        times.add("read", read[0]);
        state.SetIterationTime(loaded[0]);
    }
    times.report(state);
}
BENCHMARK(BM_FreshProcessLoad)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SerializeState(benchmark::State& state)
{
    const AppState& full = the_register(1);
    for (auto _ : state) benchmark::DoNotOptimize(serialize_state(full));
}
BENCHMARK(BM_SerializeState)->Unit(benchmark::kMillisecond);

void BM_ReadState(benchmark::State& state)
{
    const std::string bytes = serialize_state(the_register(1));
    for (auto _ : state) benchmark::DoNotOptimize(read_state(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadState)->Unit(benchmark::kMillisecond);

// The helper modes of a fresh process: print the seconds of each timed step.
int fresh_process(std::string_view mode, const fs::path& data)
{
    if (mode == "--fresh-saves") {
        const AppState full = full_register(1);
        for (int i = 0; i < 2; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (save_state(data, full)) return 1;
            std::printf("%.9f\n", seconds_since(start));
        }
        return 0;
    }
    if (mode == "--fresh-plain-saves") {
        // The bytes come from the register file, read before the timing, as a save has its
        // register in memory.
        const std::string bytes = file_bytes(data / "state.json");
        for (int i = 0; i < 2; ++i) {
            const auto start = std::chrono::steady_clock::now();
            plain_save(data, bytes, true);
            std::printf("%.9f\n", seconds_since(start));
        }
        return 0;
    }
    if (mode == "--fresh-load") {
        const auto start = std::chrono::steady_clock::now();
        const RegisterLoad loaded = load_register(data);
        const double t = seconds_since(start);
        if (loaded.which != RegisterLoadCase::loaded) return 1;
        std::printf("%.9f\n", t);
        return 0;
    }
    if (mode == "--fresh-plain-read") {
        const auto start = std::chrono::steady_clock::now();
        plain_read(data / "state.json");
        std::printf("%.9f\n", seconds_since(start));
        return 0;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strncmp(argv[1], "--fresh-", 8) == 0) return fresh_process(argv[1], argv[2]);

    return run_benchmarks(argc, argv, "milliseconds", [](const RatioReporter& r) {
        for (int scale : {1, 4, 16}) {
            const std::string save = "BM_SaveAgainstFloor/" + std::to_string(scale);
            char x[32];
            std::snprintf(x, sizeof x, "%dx (%.1f MB)", scale, r.counter(save + ":file_MB"));
            print_ratio(std::string("save / write+fsync+rename, ") + x, r.counter(save + ":save_ms"),
                        r.counter(save + ":floor_ms"), scale == 1 ? "(<= 1.1)" : scale == 4 ? "(<= 1.2)" : "");
            print_ratio(std::string("save / write+fsync+rename+folder fsync, ") + x, r.counter(save + ":save_ms"),
                        r.counter(save + ":floor_folder_ms"));
            print_ratio(std::string("a run's checked save / write+fsync+rename+folder fsync, ") + x,
                        r.counter(save + ":checked_save_ms"), r.counter(save + ":floor_folder_ms"));
            const std::string load = "BM_LoadAgainstFloor/" + std::to_string(scale);
            print_ratio(std::string("warm load / plain read, ") + x, r.counter(load + ":load_ms"), r.counter(load + ":read_ms"));
        }
        const double warm_save = r.counter("BM_SaveAgainstFloor/1:save_ms");
        const double warm_floor = r.counter("BM_SaveAgainstFloor/1:floor_folder_ms");
        print_ratio("fresh process: first save / its floor's first", r.counter("BM_FreshProcessSaves:first_ms"),
                    r.counter("BM_FreshProcessSaves:floor_first_ms"));
        print_ratio("fresh process: second save / its floor's second", r.counter("BM_FreshProcessSaves:second_ms"),
                    r.counter("BM_FreshProcessSaves:floor_second_ms"));
        print_ratio("fresh process: first save / warm save", r.counter("BM_FreshProcessSaves:first_ms"), warm_save,
                    "(no more than the next line)");
        print_ratio("fresh process: floor's first / warm floor (folder fsync)",
                    r.counter("BM_FreshProcessSaves:floor_first_ms"), warm_floor);
        print_ratio("fresh process: load / warm save", r.counter("BM_FreshProcessLoad:load_ms"), warm_save, "(<= 1.0)");
        print_ratio("fresh process: load / plain read", r.counter("BM_FreshProcessLoad:load_ms"),
                    r.counter("BM_FreshProcessLoad:read_ms"));
    });
}
