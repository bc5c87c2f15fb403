// Frames of the software device: the clear-and-copy floor, an empty frame, and the stages.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "render/worker_pool.h"
#include "support/stage_rig.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The least a frame can cost: clear colour and depth, and copy the pixels out.
void BM_ClearAndCopyFloor(benchmark::State& state) {
    std::vector<std::uint32_t> color(kWidth * kHeight), shown(kWidth * kHeight);
    std::vector<float> depth(kWidth * kHeight);
    for (auto _ : state) {
        std::fill(color.begin(), color.end(), 0xff282850u);
        std::fill(depth.begin(), depth.end(), 1.0f);
        std::memcpy(shown.data(), color.data(), color.size() * 4);
        benchmark::DoNotOptimize(shown.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearAndCopyFloor);

// What starting the renderer's workers costs: one empty job run on all of them (the calling
// thread counts as one). Runs here follow one another, so the workers are still spinning from
// the last, as within a frame; workers asleep between frames wake far slower, and that cost
// (renderer.cpp's, against which it weighs a small frame's work) was measured before they spun.
void BM_WakeWorkers(benchmark::State& state) {
    quenlith::render::WorkerPool pool(static_cast<int>(state.range(0)));
    for (auto _ : state) pool.run([](int worker) { benchmark::DoNotOptimize(worker); });
}
BENCHMARK(BM_WakeWorkers)
    ->ArgName("workers")
    ->Arg(2)
    ->Arg(3)
    ->Arg(7)
    ->Arg(15)
    ->Arg(16)
    ->UseRealTime();

using quenlith::test::StageRig;

void BM_EmptyFrame(benchmark::State& state) {
    StageRig rig;
    for (auto _ : state) rig.frame();
}
BENCHMARK(BM_EmptyFrame);

void stageFrameWith(benchmark::State& state, const std::string& path, int threads) {
    StageRig rig(threads);
    rig.loadFile(path);
    for (auto _ : state) rig.frame();
    state.counters["objects"] = static_cast<double>(rig.stage->objects.size());
}
void stageFrame(benchmark::State& state, const std::string& path) {
    stageFrameWith(state, path, 0);
}
BENCHMARK_CAPTURE(stageFrame, example, std::string(QUENLITH_SOURCE_DIR "/data/stage02.dat"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stageFrame, objects_100, std::string(QUENLITH_STAGES_DIR "/stage-100.dat"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stageFrame, objects_1000, std::string(QUENLITH_STAGES_DIR "/stage-1000.dat"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stageFrame, objects_10000, std::string(QUENLITH_STAGES_DIR "/stage-10000.dat"))
    ->Unit(benchmark::kMillisecond);

// The harder stages, on one thread (threads:1) and on the device's default (threads:0), which
// takes as many of the cores as each frame needs: a frame one thread draws within half a
// refresh stays on one (bench/thread_cost ... all shares every frame among them all).
void stageFrameOn(benchmark::State& state, const std::string& path) {
    stageFrameWith(state, path, static_cast<int>(state.range(0)));
}
#define QUENLITH_STAGE(name, file)                                                   \
    BENCHMARK_CAPTURE(stageFrameOn, name, std::string(QUENLITH_STAGES_DIR "/" file)) \
        ->ArgName("threads")                                                         \
        ->Arg(1)                                                                     \
        ->Arg(0)                                                                     \
        ->Unit(benchmark::kMillisecond)
QUENLITH_STAGE(near_far_1000, "stage-1000-near-far.dat");
QUENLITH_STAGE(far_near_1000, "stage-1000-far-near.dat");
QUENLITH_STAGE(near_far_10000, "stage-10000-near-far.dat");
QUENLITH_STAGE(far_near_10000, "stage-10000-far-near.dat");
QUENLITH_STAGE(tiny_10000, "stage-tiny.dat");
QUENLITH_STAGE(offscreen_10000, "stage-offscreen.dat");
QUENLITH_STAGE(overdraw_400, "stage-overdraw.dat");

// A banner frame's text: a stage name of a million characters measured and drawn (clipped
// to the screen) as the start state does every frame.
void BM_LongNameText(benchmark::State& state) {
    StageRig rig;
    ID3DXFont* font = quenlith::test::bannerFont(rig.device.get());
    const std::string name(1 << 20, 'W');
    for (auto _ : state) {
        RECT rect = {0, 0, 0, 0};
        font->DrawTextA(nullptr, name.c_str(), -1, &rect, DT_CALCRECT, 0xFFFFFFFF);
        rect = {0, 150, 640, 210};
        font->DrawTextA(nullptr, name.c_str(), -1, &rect, 0, 0xFFFFFFFF);
    }
    font->Release();
}
BENCHMARK(BM_LongNameText)->Unit(benchmark::kMillisecond);

// The banner font as the fade's last frame makes it: creation and the first measure.
void BM_FontCreation(benchmark::State& state) {
    StageRig rig;
    for (auto _ : state) {
        ID3DXFont* font = quenlith::test::bannerFont(rig.device.get());
        RECT rect = {0, 0, 0, 0};
        font->DrawTextA(nullptr, "Game Start !", -1, &rect, DT_CALCRECT, 0xFFFFFFFF);
        font->Release();
    }
}
BENCHMARK(BM_FontCreation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
