/*
 * Times the guided assessment on one fixed answer set: the consistency check and the evaluation
 * together in each iteration, and the report text alone, built from an outcome evaluated once
 * before its loop.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "compliance/guided/assessment_engine.h"
#include "compliance/guided/report_text.h"

namespace {

// Answers alternate true, false, true and so on in catalogue order, then is_ai and eu_market are
// forced true whatever the alternation gave them.
velmora::Answers sample_answers()
{
    velmora::Answers answers;
    bool yes = true;
    for (const auto& q : velmora::question_catalogue) {
        answers[std::string(q.key)] = yes;
        yes = !yes;
    }
    answers["is_ai"] = true;
    answers["eu_market"] = true;
    return answers;
}

void BM_EvaluateAnswers(benchmark::State& state)
{
    const auto answers = sample_answers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmora::check_answer_consistency(answers));
        benchmark::DoNotOptimize(velmora::evaluate_answers(answers, "Fornitore"));
    }
}
BENCHMARK(BM_EvaluateAnswers);

void BM_BuildReportText(benchmark::State& state)
{
    const auto answers = sample_answers();
    const auto outcome = velmora::evaluate_answers(answers, "Fornitore");
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmora::build_report_text(
            {"VEU-1785628800-0001", "Selezione del personale", "Fornitore", 1785628800}, answers, outcome));
    }
}
BENCHMARK(BM_BuildReportText);

}  // namespace

BENCHMARK_MAIN();
