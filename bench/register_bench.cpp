// Saving and loading a full register (5000 operations, 1000 saved checks with whole reports),
// next to a plain write + fsync + rename of the same bytes, so the cost of a save can be read
// against the bare disk work. The ratios are printed at the end of the run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <unistd.h>

#include "compliance/register_file.h"
#include "compliance/register_json.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;

std::string report_text(int n)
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

AppState full_register()
{
    AppState state = default_state();
    for (int p = 0; p < 6; ++p) state.projects.push_back({"Uso previsto " + std::to_string(p), 1785628800u + p});
    for (int a = 0; a < 1000; ++a) {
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
    for (int e = 0; e < 5000; ++e) {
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

const AppState& the_register()
{
    static const AppState state = full_register();
    return state;
}

const fs::path& bench_folder()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

void BM_SaveRegister(benchmark::State& state)
{
    const fs::path data = bench_folder() / "data";
    const AppState& full = the_register();
    if (save_state(data, full)) state.SkipWithError("save failed");  // folders made outside the timing
    for (auto _ : state) {
        if (save_state(data, full)) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(data / "state.json")));
}
BENCHMARK(BM_SaveRegister)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare disk work of a save: the same bytes, written whole, flushed and renamed; with
// `folder_sync` also the flush of the folder that makes the rename durable, as a save does.
void plain_write(benchmark::State& state, bool folder_sync)
{
    const std::string bytes = serialize_state(the_register());
    const fs::path folder = bench_folder() / "plain";
    fs::create_directories(folder);
    const fs::path temporary = folder / "state.tmp";
    const fs::path target = folder / "state.json";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
        ::rename(temporary.c_str(), target.c_str());
        if (folder_sync) {
            const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::fsync(folder_fd);
            ::close(folder_fd);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
void BM_PlainWriteFsyncRename(benchmark::State& state) { plain_write(state, false); }
void BM_PlainWriteFsyncRenameFolderFsync(benchmark::State& state) { plain_write(state, true); }
BENCHMARK(BM_PlainWriteFsyncRename)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteFsyncRenameFolderFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadRegister(benchmark::State& state)
{
    const fs::path data = bench_folder() / "data";
    if (save_state(data, the_register())) state.SkipWithError("save failed");
    for (auto _ : state) {
        RegisterLoad load = load_register(data);
        if (load.which != RegisterLoadCase::loaded) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(load);
    }
}
BENCHMARK(BM_LoadRegister)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerializeState(benchmark::State& state)
{
    const AppState& full = the_register();
    for (auto _ : state) benchmark::DoNotOptimize(serialize_state(full));
}
BENCHMARK(BM_SerializeState)->Unit(benchmark::kMillisecond);

void BM_ReadState(benchmark::State& state)
{
    const std::string bytes = serialize_state(the_register());
    for (auto _ : state) benchmark::DoNotOptimize(read_state(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadState)->Unit(benchmark::kMillisecond);

// Keeps the mean real time of each benchmark for the ratios printed after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            // With repetitions the median stands for the benchmark, else its one run.
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && medians.count(name) == 0) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto time = [&](const char* name) {
        const auto found = reporter.times.find(name);
        return found == reporter.times.end() ? 0.0 : found->second;
    };
    const double save = time("BM_SaveRegister");
    const double plain = time("BM_PlainWriteFsyncRename");
    const double plain_folder = time("BM_PlainWriteFsyncRenameFolderFsync");
    const double load = time("BM_LoadRegister");
    std::cout << "register file: " << fs::file_size(bench_folder() / "data" / "state.json") << " bytes\n";
    if (save > 0 && plain > 0) std::cout << "save / plain write+fsync+rename: " << save / plain << " (aim: at most 1.5)\n";
    if (save > 0 && plain_folder > 0) {
        std::cout << "save / plain write+fsync+rename+folder fsync: " << save / plain_folder << "\n";
    }
    if (save > 0 && load > 0) std::cout << "load / save: " << load / save << " (aim: below 1)\n";
    fs::remove_all(bench_folder());
    return 0;
}
