// Editing a stage from the picture, from the release of a drag to the file written: the
// object's row rewritten, the file written beside the old one, flushed and renamed over it
// (after the check that no editor saved it meanwhile), its rows read again and the step
// recorded for undo. The goal: 10 ms or less for the sample and the 1,000-object stage. The
// edit alone is timed beside it. Run with --benchmark_repetitions=9
// --benchmark_report_aggregates_only=true for medians; the folder written in is TMPDIR's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "edit/stage_editor.h"
#include "scratch_stage.h"

namespace {

using quenlith::bench::fileBytes;
using quenlith::bench::ScratchStage;

std::string stagePath(const char* where, const char* name) {
    return std::string(where) + "/" + name;
}

// The middle object moved one unit to the side and back, one write an iteration.
void moveAndWrite(benchmark::State& state, std::string path) {
    const std::string bytes = fileBytes(path);
    ScratchStage stage(bytes);
    quenlith::edit::StageEditor editor(stage.path());
    if (bytes.empty() || !stage.made() || !editor.open().empty()) {
        state.SkipWithError("no stage: build the bench_stages target");
        return;
    }
    const std::size_t object = editor.rows().objects() / 2;
    const std::int32_t x = editor.rows().object(object)->fields[2].value;
    const std::int32_t y = editor.rows().object(object)->fields[3].value;
    std::int32_t step = 1;
    for (auto _ : state) {
        const auto outcome = editor.apply(moveObject(editor.rows(), object, x + step, y));
        if (!outcome.ok()) {
            state.SkipWithError(outcome.why.c_str());
            return;
        }
        step = 1 - step;
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// The rows found and the edit made, without the write.
void moveOnly(benchmark::State& state, std::string path) {
    const std::string bytes = fileBytes(path);
    if (bytes.empty()) {
        state.SkipWithError("no stage: build the bench_stages target");
        return;
    }
    for (auto _ : state) {
        const quenlith::edit::StageRows rows(bytes);
        const std::size_t object = rows.objects() / 2;
        const quenlith::edit::Edited edited = moveObject(rows, object, 1, 2);
        benchmark::DoNotOptimize(edited.bytes.data());
    }
}

BENCHMARK_CAPTURE(moveAndWrite, sample, stagePath(QUENLITH_SOURCE_DIR, "data/stage02.dat"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(moveAndWrite, stage_1000, stagePath(QUENLITH_STAGES_DIR, "stage-1000.dat"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(moveOnly, sample, stagePath(QUENLITH_SOURCE_DIR, "data/stage02.dat"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(moveOnly, stage_1000, stagePath(QUENLITH_STAGES_DIR, "stage-1000.dat"))
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
