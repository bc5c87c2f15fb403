// Frames of the software device: the clear-and-copy floor, an empty frame, and the stages.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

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

using quenlith::test::StageRig;

void BM_EmptyFrame(benchmark::State& state) {
    StageRig rig;
    for (auto _ : state) rig.frame();
}
BENCHMARK(BM_EmptyFrame);

void stageFrame(benchmark::State& state, const std::string& path) {
    StageRig rig;
    rig.loadFile(path);
    for (auto _ : state) rig.frame();
    state.counters["objects"] = static_cast<double>(rig.stage->objects.size());
}
BENCHMARK_CAPTURE(stageFrame, example, std::string(QUENLITH_SOURCE_DIR "/data/stage02.dat"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stageFrame, objects_100, std::string(QUENLITH_STAGES_DIR "/stage-100.dat"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stageFrame, objects_1000, std::string(QUENLITH_STAGES_DIR "/stage-1000.dat"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(stageFrame, objects_10000, std::string(QUENLITH_STAGES_DIR "/stage-10000.dat"))->Unit(benchmark::kMillisecond);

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
