// Whole-process start-up: the application started offscreen until its first frame is drawn
// and "Esci" ends it (the probe build beside the executable), on an empty data folder and
// on a full register. Run: ./build/bench/startup_bench

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compliance/records.h"
#include "compliance/register_file.h"
#include "compliance/register_json.h"
#include "../tests/support/sample_registers.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path probe_path()
{
    // The probe is built into the build folder, one level above this program.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "velmora-eu-probe";
}

// Starts the probe with APPDATA at `appdata` and waits for it; the wall time it took.
double run_probe(const fs::path& probe, const fs::path& appdata)
{
    std::vector<std::string> env_text{"APPDATA=" + appdata.string(), "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("APPDATA=") && !entry.starts_with("QT_QPA_PLATFORM=")) env_text.push_back(entry);
    }
    std::vector<char*> env;
    for (auto& entry : env_text) env.push_back(entry.data());
    env.push_back(nullptr);
    std::string program = probe.string();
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
    while (::waitpid(pid, &status, 0) < 0) {
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the probe failed");
    return std::chrono::duration<double>(end - start).count();
}

class DataFolder {
public:
    explicit DataFolder(bool full)
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        appdata = pattern;
        if (full) {
            const fs::path data = appdata / "eu.quintavo.velmora" / "velmora-eu";
            if (velmora::save_state(data, velmora::testing::full_register(52))) throw std::runtime_error("cannot write the register");
        }
    }
    ~DataFolder() { fs::remove_all(appdata); }
    fs::path appdata;
};

void BM_StartupToFirstFrame(benchmark::State& state)
{
    const fs::path probe = probe_path();
    DataFolder folder(state.range(0) != 0);
    run_probe(probe, folder.appdata);  // warm the file cache
    for (auto _ : state) state.SetIterationTime(run_probe(probe, folder.appdata));
    state.SetLabel(state.range(0) != 0 ? "full register" : "empty data folder");
}
BENCHMARK(BM_StartupToFirstFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Both starts in turn, so that a machine busy with other work weighs on both alike; the
// counters give each mean and the ratio full / empty (aim: below 1.3).
void BM_FullAgainstEmptyStartup(benchmark::State& state)
{
    const fs::path probe = probe_path();
    DataFolder empty(false);
    DataFolder full(true);
    run_probe(probe, empty.appdata);
    run_probe(probe, full.appdata);
    double empty_total = 0;
    double full_total = 0;
    for (auto _ : state) {
        const double e = run_probe(probe, empty.appdata);
        const double f = run_probe(probe, full.appdata);
        empty_total += e;
        full_total += f;
        state.SetIterationTime(e + f);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["empty_ms"] = 1000 * empty_total / n;
    state.counters["full_ms"] = 1000 * full_total / n;
    state.counters["full_to_empty"] = full_total / empty_total;
}
BENCHMARK(BM_FullAgainstEmptyStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
