// An inbox of 1000 small operation files: the poll against the floor of just listing,
// reading and renaming the same files.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compliance/inbox.h"
#include "compliance/operation_rules.h"
#include "compliance/register_file.h"

namespace {

namespace fs = std::filesystem;
constexpr int file_count = 1000;
constexpr std::uint64_t now = 1785628800;

class Inbox {
public:
    Inbox()
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        data_dir_ = pattern;
    }
    ~Inbox()
    {
        std::error_code ignored;
        fs::remove_all(data_dir_, ignored);
    }

    const fs::path& data_dir() const { return data_dir_; }
    fs::path inbox() const { return data_dir_ / "inbox"; }

    // A fresh inbox of `file_count` files and empty destination folders.
    void fill()
    {
        fs::remove_all(inbox());
        fs::create_directories(inbox() / "processed");
        fs::create_directories(inbox() / "rejected");
        for (int i = 0; i < file_count; ++i) {
            std::ofstream(inbox() / ("op-" + std::to_string(i) + ".json"))
                << R"({"system": "assistente-clienti", "affectsPerson": true, "humanOversight": false, )"
                << R"("aiInteraction": true, "disclosure": true, "publicAiContent": false, "labelled": null})";
        }
    }

private:
    fs::path data_dir_;
};

// What any poll must do: list the folder, read each file whole, rename it.
void BM_ReadAndRenameFloor(benchmark::State& state)
{
    Inbox inbox;
    for (auto _ : state) {
        state.PauseTiming();
        inbox.fill();
        state.ResumeTiming();
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(inbox.inbox())) {
            if (entry.path().extension() == ".json") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            benchmark::DoNotOptimize(text);
            fs::rename(file, inbox.inbox() / "processed" / file.filename());
        }
    }
    state.SetItemsProcessed(state.iterations() * file_count);
}
BENCHMARK(BM_ReadAndRenameFloor)->Unit(benchmark::kMillisecond)->Iterations(30);

// The poll without its save: folders, reading and parsing, rules and records, moves.
void BM_PollWithoutSave(benchmark::State& state)
{
    Inbox inbox;
    for (auto _ : state) {
        state.PauseTiming();
        inbox.fill();
        velmora::AppState register_state;
        state.ResumeTiming();
        if (velmora::ensure_data_folders(inbox.data_dir())) state.SkipWithError("folders");
        const velmora::InboxReading reading = velmora::read_inbox(inbox.data_dir());
        if (reading.failure || reading.files.size() != file_count) state.SkipWithError("read");
        for (const auto& file : reading.files) {
            for (const auto& input : file.operations) {
                register_state.events.push_back(
                    velmora::make_event_record(now, file.source_file, input, velmora::evaluate_operation(input)));
            }
        }
        velmora::trim_events(register_state.events);
        const velmora::InboxArchive archived = velmora::archive_inbox_files(inbox.data_dir(), reading.files, now);
        if (archived.failure || archived.done != file_count) state.SkipWithError("moves");
        benchmark::DoNotOptimize(register_state);
    }
    state.SetItemsProcessed(state.iterations() * file_count);
}
BENCHMARK(BM_PollWithoutSave)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
