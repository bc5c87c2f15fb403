// quenlith-check's work on the benchmark stages: the reader, each row through the construct
// state, the play frame drawn with the inspection plane and every unseen object explained.
// The goal: under a second for the 10,000-object stage. Run with
// --benchmark_repetitions=9 --benchmark_report_aggregates_only=true for medians.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "check/stage_check.h"

namespace {

std::string stageText(const std::string& name) {
    std::ifstream file(std::string(QUENLITH_STAGES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A checker as the command makes one, then one file checked.
void checkStage(benchmark::State& state, const char* name) {
    const std::string text = stageText(name);
    if (text.empty()) {
        state.SkipWithError("no benchmark stage: build the bench_stages target");
        return;
    }
    std::size_t warnings = 0;
    for (auto _ : state) {
        quenlith::check::StageChecker checker;
        std::istringstream in(text);
        const quenlith::check::Report report = checker.check(in);
        warnings = report.warnings();
        benchmark::DoNotOptimize(warnings);
    }
    state.counters["warnings"] = static_cast<double>(warnings);
}

BENCHMARK_CAPTURE(checkStage, stage_1000, "stage-1000.dat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkStage, stage_10000, "stage-10000.dat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkStage, stage_overdraw, "stage-overdraw.dat")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
