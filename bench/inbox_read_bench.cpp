// Reading one inbox file's text at the size limit: the time and the peak heap that reading
// costs, for files no linked program should send but any may. The heap is counted by the
// global allocation functions below; the peak is printed per case as a multiple of the text.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "compliance/operations/inbox/inbox.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void counted(void* p)
{
    const std::size_t now = live_bytes += malloc_usable_size(p);
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

void* allocate(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    counted(p);
    return p;
}

void release(void* p) noexcept
{
    if (p == nullptr) return;
    live_bytes -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

// Just under the inbox's size limit, closed so that the text is valid JSON.
std::string filled(std::string_view head, std::string_view item, std::string_view tail)
{
    std::string text(head);
    text.reserve(velmora::inbox_file_size_limit);
    text += item;
    while (text.size() + 1 + item.size() + tail.size() <= velmora::inbox_file_size_limit) {
        text += ',';
        text += item;
    }
    text += tail;
    return text;
}

struct Figure {
    std::size_t text_bytes = 0;
    std::size_t peak_bytes = 0;
    double seconds_per_read = 0.0;
    std::string outcome;
};
std::map<std::string, Figure> figures;

void read_text(benchmark::State& state, const std::string& text, const char* label)
{
    Figure figure;
    figure.text_bytes = text.size();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::size_t before = live_bytes.load();
        peak_bytes = before;
        auto read = velmora::read_inbox_operations(text);
        figure.peak_bytes = std::max(figure.peak_bytes, peak_bytes.load() - before);
        figure.outcome = read ? std::to_string(read.value().size()) + " operations" : read.error().substr(0, 60);
        benchmark::DoNotOptimize(read);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    figure.seconds_per_read = spent.count() / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["peak_heap_MiB"] = static_cast<double>(figure.peak_bytes) / (1024.0 * 1024.0);
    state.counters["peak_per_text_byte"] = static_cast<double>(figure.peak_bytes) / static_cast<double>(text.size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    figures[label] = figure;  // the last run has the most iterations
}

// The array of numbers that one file may hold: a million zeros, each would be an operation.
void BM_ReadZerosArray(benchmark::State& state)
{
    const std::string text = filled("[", "0", "]");
    read_text(state, text, "[0,0,...]");
}
BENCHMARK(BM_ReadZerosArray)->Unit(benchmark::kMillisecond);

// One operation whose ignored member holds the whole file.
void BM_ReadIgnoredMemberArray(benchmark::State& state)
{
    const std::string text = filled(R"([{"system": "a", "nota": [)", "0", "]}]");
    read_text(state, text, "{\"nota\": [0,0,...]}");
}
BENCHMARK(BM_ReadIgnoredMemberArray)->Unit(benchmark::kMillisecond);

// A file that is accepted: the operation limit, each operation with a long system name.
void BM_ReadOperationsAtTheLimit(benchmark::State& state)
{
    const std::string system(500, 's');
    std::string text = "[";
    for (std::size_t i = 0; i < velmora::inbox_file_operation_limit; ++i) {
        if (i > 0) text += ',';
        text += R"({"system": ")" + system + R"(", "affectsPerson": true, "humanOversight": false})";
    }
    text += ']';
    read_text(state, text, "1000 operations");
}
BENCHMARK(BM_ReadOperationsAtTheLimit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [label, f] : figures) {
        std::printf("%-22s %8zu bytes: peak heap %10zu bytes (%.2f x the text), %.1f ms a read; %s\n", label.c_str(),
                    f.text_bytes, f.peak_bytes, static_cast<double>(f.peak_bytes) / static_cast<double>(f.text_bytes),
                    f.seconds_per_read * 1000.0, f.outcome.c_str());
    }
    return 0;
}
