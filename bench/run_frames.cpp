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

#include "entry/run_program.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point gStart = Clock::now();

class Timer : public quenlith::platform::HeadlessObserver {
public:
    explicit Timer(int frames) : frames_(frames) { last_ = gStart; }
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

}  // namespace

int main(int argc, char** argv) {
    const std::string stage = argc > 1 ? argv[1] : QUENLITH_SOURCE_DIR "/data/stage02.dat";
    const int frames = argc > 2 ? std::atoi(argv[2]) : 300;
    const auto dir = std::filesystem::temp_directory_path() / "quenlith-run-frames";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(stage, dir / "stage02.dat", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::current_path(dir);

    Timer timer(frames);
    quenlith::entry::runProgramHeadless(&timer);
    std::vector<double> d = timer.durations;
    if (d.size() < 66) return 1;
    const double first = d[0], font = d[64];
    std::sort(d.begin() + 1, d.end());
    std::printf("frames %zu  start-to-first-frame %.2f ms  frame 65 (font) %.2f ms  median %.3f ms  worst %.2f ms\n",
                timer.durations.size(), first, font, d[1 + (d.size() - 1) / 2], d.back());
    return 0;
}
