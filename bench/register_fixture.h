#pragma once

// What the register, start-up and inbox benchmarks share: the full register a user keeps
// (1000 saved checks with reports of about 8 KB, 5000 operations) at any multiple of its
// size; throw-away folders; the floors, the same work done with plain system calls on the
// same bytes and files; and measures taken in a fresh process (this program started again
// in a helper mode), where nothing has been allocated or read before.

#include <benchmark/benchmark.h>

#include <algorithm>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "compliance/register/records.h"
#include "compliance/register/register_file.h"
#include "compliance/register/register_json.h"

extern char** environ;

namespace velmora::bench {

namespace fs = std::filesystem;

inline std::string report_text(int n)
{
    // About 8 KB of Italian text in ten sections, as a finished report holds.
    std::string text = "VELMORA EU — REPORT COMPLETO DEL CONTROLLO AI ACT\n\n";
    for (int section = 1; section <= 10; ++section) {
        text += std::to_string(section) + ". SEZIONE DEL REPORT N. " + std::to_string(n) + "\n";
        for (int line = 0; line < 8; ++line) {
            text += "- Controllo richiesto: documentazione tecnica, registrazione degli eventi e supervisione "
                    "umana · risposta SÌ — prova da conservare\n";
        }
        text += "\n";
    }
    return text;
}

// `scale` times the full register: 1000 * scale checks, 5000 * scale operations (a register
// file may hold more operations than the cap, which applies only when one is appended).
inline AppState full_register(int scale = 1)
{
    AppState state = default_state();
    for (int p = 0; p < 6; ++p) state.projects.push_back({"Uso previsto " + std::to_string(p), 1785628800u + p});
    for (int a = 0; a < 1000 * scale; ++a) {
        Assessment check;
        check.assessmentId = "VEU-1785628800-" + std::to_string(1000 + a);
        check.projectName = "Chatbot o assistente virtuale";
        check.role = "Fornitore";
        check.createdAt = 1785628800u + static_cast<unsigned>(a);
        check.appVersion = "1.00.02";
        check.regulationVersion =
            "Regolamento (UE) 2024/1689, modificato dal Regolamento (UE) 2026/1744 · fonti verificate 26/07/2026";
        check.classification = "POTENZIALE ALTO RISCHIO";
        check.evidenceCoverage = static_cast<std::uint8_t>(a % 101);
        for (int q = 0; q < 40; ++q) check.answers["question_key_" + std::to_string(q)] = (q + a) % 3 == 0;
        check.report = report_text(a);
        state.assessments.push_back(std::move(check));
    }
    for (int e = 0; e < 5000 * scale; ++e) {
        EventRecord event;
        event.occurredAt = 1785628800u + static_cast<unsigned>(e);
        event.sourceFile = "operazione-" + std::to_string(e) + ".json";
        event.input = {"assistente-clienti", e % 2 == 0, std::nullopt, true, e % 3 == 0, false, std::nullopt};
        event.verdict = e % 4 == 0 ? "ATTENZIONE" : "CONSENTITO";
        event.operationalYes = e % 4 != 0;
        event.severity = e % 4 == 0 ? "high" : "low";
        if (e % 4 == 0) event.reasons = {"Decisione su una persona senza supervisione umana dichiarata."};
        event.report = "RISULTATO: SÌ\nDECISIONE: Operazione consentita\nMotivo: nessuna regola attiva violata.\n"
                       "Azione: salvare il controllo e procedere.";
        state.events.push_back(std::move(event));
    }
    return state;
}

// Built once per scale and kept for the run.
inline const AppState& the_register(int scale = 1)
{
    static std::map<int, std::unique_ptr<AppState>> built;
    auto& slot = built[scale];
    if (!slot) slot = std::make_unique<AppState>(full_register(scale));
    return *slot;
}

// A folder of its own under the temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    fs::path path;
};

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The times of the steps of each iteration, by name. The counters are their medians in
// milliseconds ("{step}_ms"), which a machine busy with other work disturbs less than means.
class StepTimes {
public:
    void add(const std::string& step, double seconds) { times_[step].push_back(seconds); }
    void report(benchmark::State& state) const
    {
        for (auto [step, times] : times_) {
            std::sort(times.begin(), times.end());
            const std::size_t n = times.size();
            const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
            state.counters[step + "_ms"] = 1000 * median;
        }
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

// Runs `step` and gives the seconds it took.
template <class Step>
double timed(Step&& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return seconds_since(start);
}

// ------------------------------------------------------------------ floors: plain system calls

inline void plain_write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("write failed");
        done += static_cast<std::size_t>(n);
    }
}

// The fsync of a folder, which makes the renames in it durable.
inline void plain_flush_folder(const char* folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
}

// The bare disk work of a save: open, write, fsync, close, rename; with `folder_sync` also
// the fsync of the folder that makes the rename durable.
inline void plain_save(const fs::path& folder, std::string_view bytes, bool folder_sync)
{
    const std::string temporary = (folder / "state.tmp").string();
    const std::string target = (folder / "state.json").string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("open failed");
    plain_write_all(fd, bytes);
    ::fsync(fd);
    ::close(fd);
    if (::rename(temporary.c_str(), target.c_str()) != 0) throw std::runtime_error("rename failed");
    if (folder_sync) plain_flush_folder(folder.c_str());
}

// A whole file's bytes, for setting a floor up (not timed).
inline std::string file_bytes(const fs::path& file)
{
    std::string bytes(static_cast<std::size_t>(fs::file_size(file)), '\0');
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != bytes.size()) throw std::runtime_error("short read");
    return bytes;
}

// The bare work of a load: open, fstat, read the whole file into a buffer of its size.
inline std::size_t plain_read(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("open failed");
    struct stat st {};
    ::fstat(fd, &st);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    auto buffer = std::make_unique_for_overwrite<char[]>(size + 1);
    std::size_t done = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get() + done, size + 1 - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
    return done;
}

// ------------------------------------------------------------------ fresh processes

// Runs this program again with `args` and gives the numbers it printed; the child's peak
// resident memory in KiB goes to `peak_kib` when asked for.
inline std::vector<double> run_fresh(const std::vector<std::string>& args, long* peak_kib = nullptr)
{
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> text{self};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " + self);
    std::string printed;
    char chunk[256];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0) printed.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the fresh process failed");
    if (peak_kib != nullptr) *peak_kib = usage.ru_maxrss;
    std::vector<double> numbers;
    std::istringstream in(printed);
    for (double x; in >> x;) numbers.push_back(x);
    return numbers;
}

// ------------------------------------------------------------------ ratios

// Keeps each benchmark's time (the median with repetitions) and counters, by name with its
// argument ("BM_Save/4"), for the ratios printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.iterations > 0 && medians.count(name) == 0)) {
                if (median) medians.insert(name);
                times[name] = run.GetAdjustedRealTime();
                for (const auto& [counter, value] : run.counters) counters[name + ":" + counter] = value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const
    {
        const auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    }
    double counter(const std::string& name) const
    {
        const auto found = counters.find(name);
        return found == counters.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> times;
    std::map<std::string, double> counters;
    std::set<std::string> medians;
};

// "label: a / b = r (aim)" when both are known.
inline void print_ratio(const std::string& label, double a, double b, const std::string& aim = "")
{
    if (a <= 0 || b <= 0) return;
    std::printf("%-58s %10.2f / %-10.2f = %5.2f %s\n", label.c_str(), a, b, a / b, aim.c_str());
}

// Runs the benchmarks asked for on the command line, then prints the ratios that `summary`
// takes from the reporter.
template <class Summary>
int run_benchmarks(int argc, char** argv, const char* units, Summary summary)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nratios (%s; the aim in brackets)\n", units);
    summary(static_cast<const RatioReporter&>(reporter));
    return 0;
}

}  // namespace velmora::bench
