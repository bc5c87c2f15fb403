// The program at rest in play, headless, with repeated frames kept: runs a stage past its
// fade and banner, then times a run of rest frames (no refresh wait: the work alone).
//   rest_frames [STAGE_FILE] [FRAMES]
// Under `valgrind --tool=callgrind --collect-atstart=no` only those rest frames are counted,
// so the instructions per rest frame are the total over FRAMES.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#ifdef QUENLITH_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "device/inspect.h"
#include "entry/run_program.h"

namespace {

using Clock = std::chrono::steady_clock;

// Play begins at frame 185 (fade, font, banner); a few more settle it.
constexpr int kFirstRest = 200;

class RestTimer : public quenlith::platform::HeadlessObserver {
public:
    explicit RestTimer(int frames) : frames_(frames) {}
    void onFrame(HWND window, const quenlith::platform::PresentedFrame& frame) override {
        const auto now = Clock::now();
        if (frame.number > kFirstRest)
            durations.push_back(std::chrono::duration<double, std::micro>(now - last_).count());
        if (frame.number == kFirstRest) {
            drawnBefore = quenlith::device::framesDrawnAtPresent();
            CALLGRIND_TOGGLE_COLLECT;
        }
        if (frame.number == kFirstRest + frames_) {
            CALLGRIND_TOGGLE_COLLECT;
            drawnDuring = quenlith::device::framesDrawnAtPresent() - drawnBefore;
            quenlith::platform::closeWindowAsUser(window);
        }
        last_ = Clock::now();
    }
    std::vector<double> durations;
    int drawnBefore = 0, drawnDuring = 0;

private:
    int frames_;
    Clock::time_point last_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string stage = argc > 1 ? argv[1] : QUENLITH_SOURCE_DIR "/data/stage02.dat";
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const auto dir = std::filesystem::temp_directory_path() / "quenlith-rest-frames";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(stage, dir / "stage02.dat",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::current_path(dir);

    RestTimer timer(frames);
    quenlith::entry::runProgramHeadless(&timer, quenlith::device::Options());
    std::vector<double> d = timer.durations;
    if (static_cast<int>(d.size()) < frames) {
        std::fprintf(stderr, "rest_frames: the run ended after %zu rest frames\n", d.size());
        return 1;
    }
    std::sort(d.begin(), d.end());
    // The presentation's own share (observer) is left out: each span runs from one frame's
    // hand-over to the next.
    std::printf("%d rest frames, %d drawn: median %.1f us, first quartile %.1f us\n", frames,
                timer.drawnDuring, d[(d.size() - 1) / 2], d[(d.size() - 1) / 4]);
#ifndef QUENLITH_CALLGRIND
    std::printf(
        "built without valgrind's <valgrind/callgrind.h>: callgrind counts none of these "
        "frames (install valgrind, then run scripts/setup again)\n");
#endif
    return 0;
}
