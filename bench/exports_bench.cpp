// The report exports that build their whole file in memory: print page, built-in PDF, RTF.
#include <benchmark/benchmark.h>

#include <string>

#include "compliance/exports/exports.h"
#include "compliance/exports/pdf_writer.h"
#include "compliance/exports/print_page.h"

namespace {

// A report shaped like a real one: titled sections, long wrapped lines, accents and dashes.
std::string sample_report(int sections)
{
    // Each section adds a numbered heading, twelve identical question lines with accented letters
    // and dashes, and a result line, so the report grows linearly with `sections`.
    std::string report = "VELMORA EU — REPORT COMPLETO DEL CONTROLLO AI ACT\n\n";
    for (int s = 1; s <= sections; ++s) {
        report += std::to_string(s) + ". SEZIONE DEL REPORT\n";
        for (int i = 1; i <= 12; ++i) {
            report += std::to_string(i) + ". [Art. 50(4)] Il testo è stato sottoposto a revisione umana sostanziale "
                                          "oppure a un controllo editoriale effettivo? — RISPOSTA: SÌ\n";
        }
        report += "RISULTATO: NO\n\n";
    }
    // The closing name is appended with no newline, so the report's last line stays unterminated.
    return report + "Quintavo";
}

void BM_PrintPage(benchmark::State& state)
{
    const std::string report = sample_report(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(velmora::print_page_html(report));
    // Throughput counts the bytes of the input report, not of the produced file, so all three
    // exports are measured against the same base.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(report.size()));
}
// Arguments 10 and 400 run a short report and one forty times longer, to show how the export
// scales.
BENCHMARK(BM_PrintPage)->Arg(10)->Arg(400);

void BM_BuiltInPdf(benchmark::State& state)
{
    const std::string report = sample_report(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(velmora::write_text_pdf(report));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(report.size()));
}
BENCHMARK(BM_BuiltInPdf)->Arg(10)->Arg(400);

void BM_Rtf(benchmark::State& state)
{
    const std::string report = sample_report(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(velmora::report_rtf(report));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(report.size()));
}
BENCHMARK(BM_Rtf)->Arg(10)->Arg(400);

}  // namespace
BENCHMARK_MAIN();
