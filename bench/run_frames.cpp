// Times every frame of a full headless run of the program on a stage (default: the example),
// and the time from process start to the first presented frame; then, as on a 60 Hz display
// (each frame held to its refresh), the processor time the run takes during the fade and
// during play, summed over its threads, as percent of one core.
//   run_frames [STAGE_FILE] [FRAMES]
#include <sys/resource.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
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

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Holds each frame to a 60 Hz refresh and notes the processor time and the time at the end of
// each frame.
class Paced : public quenlith::platform::HeadlessObserver {
public:
    explicit Paced(int frames) : frames_(frames), next_(Clock::now()) {}
    void onFrame(HWND window, const quenlith::platform::PresentedFrame& frame) override {
        next_ += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next_);
        cpu.push_back(processCpuSeconds());
        at.push_back(Clock::now());
        if (frame.number == frames_) quenlith::platform::closeWindowAsUser(window);
    }
    // Percent of a core from the end of frame `first` - 1 to the end of frame `last`.
    double percent(int first, int last) const {
        if (static_cast<int>(cpu.size()) < last) return 0.0;
        const double seconds = std::chrono::duration<double>(at[last - 1] - at[first - 2]).count();
        return 100.0 * (cpu[last - 1] - cpu[first - 2]) / seconds;
    }
    std::vector<double> cpu;
    std::vector<Clock::time_point> at;

private:
    int frames_;
    Clock::time_point next_;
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
    Paced paced(frames);
    quenlith::entry::runProgramHeadless(&paced, quenlith::device::Options());
    std::printf("at 60 Hz, as run:       fade (2-64) %.1f %% of a core  play (185-) %.1f %%\n",
                paced.percent(2, 64), paced.percent(185, frames));
    return 0;
}
