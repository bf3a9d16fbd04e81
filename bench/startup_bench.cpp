// Whole-process start-up: the application started offscreen until its first frame is drawn
// and "Esci" ends it (the probe built beside the executable), on an empty data folder and on
// the full register, in turn; and the peak memory of such a start on registers 4 and 16
// times the full one, against the file's size twice over plus the empty start; and the minor
// page faults of the start on the 4x register and of its register load on the load thread,
// each against the same load on the main thread.
// Run: ./build/bench/startup_bench

#include "platform/helper_thread.h"
#include "register_fixture.h"

namespace {

using namespace velmora::bench;

fs::path probe_path()
{
    // The probe is built into the build folder, one level above this program.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "velmora-eu-probe";
}

struct ProbeRun {
    double seconds = 0;
    double peak_mib = 0;
    double minor_faults = 0;
};

// Starts the probe with APPDATA at `appdata` and waits for it: the wall time it took and its
// peak resident memory.
ProbeRun run_probe(const fs::path& appdata)
{
    std::vector<std::string> env_text{"APPDATA=" + appdata.string(), "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("APPDATA=") && !entry.starts_with("QT_QPA_PLATFORM=")) env_text.push_back(entry);
    }
    std::vector<char*> env;
    for (auto& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string program = probe_path().string();
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
    }
    ProbeRun run;
    run.seconds = seconds_since(start);
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.minor_faults = static_cast<double>(usage.ru_minflt);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the probe failed");
    return run;
}

// An application-data folder holding `scale` times the full register, or nothing for 0.
class DataFolder {
public:
    explicit DataFolder(int scale)
    {
        if (scale == 0) return;
        const fs::path data = folder.path / "eu.quintavo.velmora" / "velmora-eu";
        if (velmora::save_state(data, the_register(scale))) throw std::runtime_error("cannot write the register");
        file_mib = static_cast<double>(fs::file_size(data / "state.json")) / (1024.0 * 1024.0);
    }
    const fs::path& appdata() const { return folder.path; }
    TempFolder folder;
    double file_mib = 0;
};

// Both starts in turn, so that a machine busy with other work weighs on both alike.
void BM_FullAgainstEmptyStartup(benchmark::State& state)
{
    DataFolder empty(0);
    DataFolder full(1);
    run_probe(empty.appdata());  // the file cache and the probe's libraries, once
    run_probe(full.appdata());
    StepTimes times;
    for (auto _ : state) {
        times.add("empty", run_probe(empty.appdata()).seconds);
        const double full_start = run_probe(full.appdata()).seconds;
        times.add("full", full_start);
        state.SetIterationTime(full_start);
    }
    times.report(state);
}
BENCHMARK(BM_FullAgainstEmptyStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The peak memory of one start, in MiB, measured by a fresh process of this program: a child
// started straight from this one would count this program's own memory (the registers built
// here) into its peak.
double fresh_peak_mib(const fs::path& appdata)
{
    const auto printed = run_fresh({"--probe-peak", appdata.string()});
    if (printed.size() != 1) throw std::runtime_error("no peak memory");
    return printed[0];
}

// Peak memory of a start on `scale` times the full register, against the aim of at most the
// file's size twice over plus the peak of an empty start.
void BM_StartupPeakMemory(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    DataFolder empty(0);
    DataFolder large(scale);
    double peak = 0, empty_peak = 0;
    for (auto _ : state) {
        empty_peak = std::max(empty_peak, fresh_peak_mib(empty.appdata()));
        const auto start = std::chrono::steady_clock::now();
        peak = std::max(peak, fresh_peak_mib(large.appdata()));
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["file_MiB"] = large.file_mib;
    state.counters["empty_peak_MiB"] = empty_peak;
    state.counters["peak_MiB"] = peak;
    state.counters["aim_MiB"] = 2 * large.file_mib + empty_peak;
}
BENCHMARK(BM_StartupPeakMemory)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The minor page faults and processor time (ms) of this thread so far.
struct ThreadUsage {
    double faults = 0;
    double cpu_ms = 0;
};
ThreadUsage usage_of_this_thread()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return {static_cast<double>(usage.ru_minflt), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

// What one register load from `data_dir` costs, on this thread or, as start-up does it, on a
// helper thread; printed by a fresh process of this program.
ThreadUsage load_usage(const fs::path& data_dir, bool on_helper_thread)
{
    ThreadUsage used;
    auto load = [&] {
        const ThreadUsage before = usage_of_this_thread();
        const velmora::RegisterLoad loaded = velmora::load_register(data_dir);
        const ThreadUsage after = usage_of_this_thread();
        used = {after.faults - before.faults, after.cpu_ms - before.cpu_ms};
        if (loaded.which != velmora::RegisterLoadCase::loaded) throw std::runtime_error("the register was not loaded");
    };
    if (!on_helper_thread) {
        load();
        return used;
    }
    auto thread = velmora::platform::start_helper_thread(load);
    if (!thread) throw std::runtime_error("no thread");
    thread->join();
    return used;
}

ThreadUsage fresh_load_usage(const fs::path& appdata, bool on_helper_thread)
{
    const fs::path data = appdata / "eu.quintavo.velmora" / "velmora-eu";
    const auto printed = run_fresh({"--load-usage", data.string(), on_helper_thread ? "thread" : "main"});
    if (printed.size() != 2) throw std::runtime_error("no page faults");
    return {printed[0], printed[1]};
}

// Minor page faults on `scale` times the full register: the whole start beyond an empty one,
// and the register load on the load thread and on the main thread (with its processor time),
// each in a fresh process.
void BM_StartupPageFaults(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    DataFolder empty(0);
    DataFolder large(scale);
    double start = 0, empty_start = 0;
    ThreadUsage thread_load, main_load;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        empty_start = run_probe(empty.appdata()).minor_faults;
        start = run_probe(large.appdata()).minor_faults;
        thread_load = fresh_load_usage(large.appdata(), true);
        main_load = fresh_load_usage(large.appdata(), false);
        state.SetIterationTime(seconds_since(began));
    }
    state.counters["file_MiB"] = large.file_mib;
    state.counters["start"] = start;
    state.counters["empty_start"] = empty_start;
    // Below zero when the register's load costs less than the start's own noise.
    state.counters["start_beyond_empty"] = start - empty_start;
    state.counters["load_thread"] = thread_load.faults;
    state.counters["load_main_thread"] = main_load.faults;
    state.counters["load_thread_cpu_ms"] = thread_load.cpu_ms;
    state.counters["load_main_thread_cpu_ms"] = main_load.cpu_ms;
}
BENCHMARK(BM_StartupPageFaults)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--probe-peak") {
        std::printf("%.3f\n", run_probe(argv[2]).peak_mib);
        return 0;
    }
    if (argc == 4 && std::string_view(argv[1]) == "--load-usage") {
        const ThreadUsage used = load_usage(argv[2], std::string_view(argv[3]) == "thread");
        std::printf("%.0f %.3f\n", used.faults, used.cpu_ms);
        return 0;
    }
    return run_benchmarks(argc, argv, "milliseconds, MiB", [](const RatioReporter& r) {
        print_ratio("start-up to first frame, full register / empty", r.counter("BM_FullAgainstEmptyStartup:full_ms"),
                    r.counter("BM_FullAgainstEmptyStartup:empty_ms"), "(<= 1.2)");
        for (int scale : {4, 16}) {
            const std::string name = "BM_StartupPeakMemory/" + std::to_string(scale);
            print_ratio("peak memory at start-up, " + std::to_string(scale) + "x / (2 x file + empty start)",
                        r.counter(name + ":peak_MiB"), r.counter(name + ":aim_MiB"), "(<= 1.0)");
        }
        const std::string faults = "BM_StartupPageFaults/4:";
        print_ratio("page faults, 4x: register load, load thread / main thread", r.counter(faults + "load_thread"),
                    r.counter(faults + "load_main_thread"), "(<= 1.5)");
        print_ratio("load CPU, 4x: load thread / main thread", r.counter(faults + "load_thread_cpu_ms"),
                    r.counter(faults + "load_main_thread_cpu_ms"), "(<= 1.5)");
        print_ratio("page faults, 4x: start beyond empty / main-thread load", r.counter(faults + "start_beyond_empty"),
                    r.counter(faults + "load_main_thread"), "(<= 1.5)");
    });
}
