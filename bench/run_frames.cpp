// Times every frame of a full headless run of the program on a stage (default: the example),
// and the time from process start to the first presented frame.
//   run_frames [STAGE_FILE] [FRAMES]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "device/inspect.h"
#include "entry/run_program.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point gStart = Clock::now();

class Timer : public quenlith::platform::HeadlessObserver {
public:
    // The first frame's time counts from start: process start for the first run.
    Timer(int frames, Clock::time_point start) : frames_(frames), last_(start) {}
    void onFrame(HWND window, const quenlith::platform::PresentedFrame& frame) override {
        const auto now = Clock::now();
        durations.push_back(std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
        if (frame.number == frames_) quenlith::platform::closeWindowAsUser(window);
    }
    std::vector<double> durations;

private:
    int frames_;
    Clock::time_point last_;
};

double median(std::vector<double> d) {
    if (d.empty()) return 0.0;
    std::sort(d.begin(), d.end());
    return d[(d.size() - 1) / 2];
}

// Median ms of frames [first, last] (1-based) of a run.
double medianOf(const std::vector<double>& d, int first, int last) {
    if (static_cast<int>(d.size()) < first) return 0.0;
    return median(
        std::vector<double>(d.begin() + (first - 1), d.begin() + std::min<int>(last, d.size())));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string stage = argc > 1 ? argv[1] : QUENLITH_SOURCE_DIR "/data/stage02.dat";
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    const auto dir = std::filesystem::temp_directory_path() / "quenlith-run-frames";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(stage, dir / "stage02.dat",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::current_path(dir);

    // The program as it runs (a frame that repeats the last is kept, not drawn), then every
    // frame drawn in full: the figures of drawing are the second line's.
    for (bool kept : {true, false}) {
        quenlith::device::Options options;
        options.repeatedFramesKept = kept;
        Timer timer(frames, kept ? gStart : Clock::now());
        quenlith::entry::runProgramHeadless(&timer, options);
        const std::vector<double>& d = timer.durations;
        if (d.size() < 66) return 1;
        std::printf(
            "%-22s first frame %.2f ms  fade (2-64) %.3f  font (65) %.2f  banner (66-184) %.3f  "
            "play (185-) %.3f  worst %.2f ms\n",
            kept ? "as run (repeats kept):" : "drawn in full:", d[0], medianOf(d, 2, 64), d[64],
            medianOf(d, 66, 184), medianOf(d, 185, frames),
            *std::max_element(d.begin() + 1, d.end()));
    }
    return 0;
}
