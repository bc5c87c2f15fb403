// The preview's work for one step of a drag, from the pointer's move to the picture to show:
// the plane's point under the pointer, the object placed there in the stage as it stands and
// the play frame drawn again, the preview's marks and the drag's place drawn over it
// (Editing::motion, then Editing::shown). The goal: 16 ms on the sample, 33 ms on 1,000
// objects. Beside it, the release: the row written (the file beside, flushed, renamed over),
// then the file read again for the picture and the checker's findings. Run with
// --benchmark_repetitions=9 --benchmark_report_aggregates_only=true for medians; the folder
// written in is TMPDIR's.
#include <benchmark/benchmark.h>

#include <string>

#include "preview/editing.h"
#include "preview/session.h"
#include "run/stage_run.h"
#include "scratch_stage.h"

namespace {

using quenlith::bench::ScratchStage;

const char* stageOf(int which) {
    return which == 0 ? QUENLITH_SOURCE_DIR "/data/stage02.dat"
                      : QUENLITH_STAGES_DIR "/stage-1000.dat";
}

// The first object with a pixel under its place, pressed there.
bool pressSomething(quenlith::preview::Session& session, quenlith::preview::Editing& editing,
                    quenlith::run::ScreenPoint* at) {
    for (std::size_t i = 0; i < session.run()->objectCount(); ++i) {
        *at = session.run()->place(i);
        if (at->visible && session.objectAt(at->x, at->y) == i) {
            editing.press(session, at->x, at->y);
            return true;
        }
    }
    return false;
}

// The stage of the benchmark's argument previewed from a scratch copy, an object pressed.
struct Previewed {
    explicit Previewed(benchmark::State& state)
        : stage(quenlith::bench::fileBytes(stageOf(static_cast<int>(state.range(0))))),
          session(stage.path()),
          editing(stage.path()) {
        ready = stage.made() && session.reload() && editing.open().empty() &&
                pressSomething(session, editing, &at);
        if (!ready) state.SkipWithError("cannot preview the stage: build bench_stages");
    }
    ScratchStage stage;
    quenlith::preview::Session session;
    quenlith::preview::Editing editing;
    quenlith::run::ScreenPoint at;
    bool ready = false;
};

void dragStep(benchmark::State& state) {
    Previewed previewed(state);
    if (!previewed.ready) return;
    quenlith::preview::Session& session = previewed.session;
    quenlith::preview::Editing& editing = previewed.editing;
    quenlith::run::ScreenPoint at = previewed.at;
    int step = 0;
    for (auto _ : state) {
        // To and fro by 10 pixels: every step a new place.
        ++step;
        editing.motion(session, at.x + (step % 2 == 0 ? 10 : 20), at.y + 5);
        benchmark::DoNotOptimize(editing.shown(session).data());
    }
    if (!editing.drag().dragging()) state.SkipWithError("the press never became a drag");
}
BENCHMARK(dragStep)->ArgName("objects_1000")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Release to the file written and shown again: each round a drag of its own, alternately to
// two places, so that every release writes.
void releaseAndShow(benchmark::State& state) {
    Previewed previewed(state);
    if (!previewed.ready) return;
    quenlith::preview::Session& session = previewed.session;
    quenlith::preview::Editing& editing = previewed.editing;
    quenlith::run::ScreenPoint at = previewed.at;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pressSomething(session, editing, &at);
        const int dx = ++round % 2 == 0 ? -10 : 10;
        editing.motion(session, at.x + dx, at.y);
        state.ResumeTiming();
        const quenlith::preview::KeyResult result = editing.release(session, at.x + dx, at.y);
        if (!result.failed.empty()) {
            state.SkipWithError(result.failed.c_str());
            return;
        }
        benchmark::DoNotOptimize(editing.shown(session).data());
    }
}
BENCHMARK(releaseAndShow)->ArgName("objects_1000")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
