// The preview's work for one step of a drag, from the pointer's move to the picture to show:
// the plane's point under the pointer, the object placed there in the stage as it stands and
// the play frame drawn again, the preview's marks and the drag's place drawn over it
// (Editing::motion, then Editing::shown). The goal: 16 ms on the sample, 33 ms on 1,000
// objects. Beside it, the release: the row written (the file beside, flushed, renamed over),
// then the file read again for the picture and the checker's findings. Run with
// --benchmark_repetitions=9 --benchmark_report_aggregates_only=true for medians; the folder
// written in is TMPDIR's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "preview/editing.h"
#include "preview/session.h"
#include "run/stage_run.h"

namespace {

// A copy of the stage in a scratch folder, removed afterwards.
class ScratchStage {
public:
    explicit ScratchStage(const std::string& from) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/drag-bench-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) return;
        dir_ = pattern;
        std::filesystem::copy_file(from, path());
    }
    ~ScratchStage() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string path() const { return dir_ + "/stage.dat"; }
    bool made() const { return !dir_.empty(); }

private:
    std::string dir_;
};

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

void dragStep(benchmark::State& state) {
    ScratchStage stage(stageOf(static_cast<int>(state.range(0))));
    quenlith::preview::Session session(stage.path());
    quenlith::preview::Editing editing(stage.path());
    quenlith::run::ScreenPoint at;
    if (!stage.made() || !session.reload() || !editing.open().empty() ||
        !pressSomething(session, editing, &at)) {
        state.SkipWithError("cannot preview the stage");
        return;
    }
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
    ScratchStage stage(stageOf(static_cast<int>(state.range(0))));
    quenlith::preview::Session session(stage.path());
    quenlith::preview::Editing editing(stage.path());
    quenlith::run::ScreenPoint at;
    if (!stage.made() || !session.reload() || !editing.open().empty() ||
        !pressSomething(session, editing, &at)) {
        state.SkipWithError("cannot preview the stage");
        return;
    }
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
