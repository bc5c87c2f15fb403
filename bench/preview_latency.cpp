// Times the stage preview from a save to the window's new picture, on a display of its own:
//   preview_latency PREVIEW STAGE_FILE ROUNDS
// Starts PREVIEW on a copy of the stage, then saves ROUNDS times written in place and ROUNDS
// times written beside and renamed over, switching between the stage and the stage with a
// deep box before everything, and times each save until the window's pixels change; then
// moves the pointer ROUNDS times between two objects (the sample's sphere and box) and times
// each move until the hover strip is drawn. Prints the medians, the preview's memory before
// and after, and its CPU at rest after.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "preview_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using quenlith::bench::find;
using quenlith::bench::median;
using quenlith::bench::pictureHash;

long rssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold spaces or
    // parentheses, so reading starts after the last one. The first field read is then number 3,
    // which is why the count starts there; 14 and 15 are user and system time in clock ticks.
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: preview_latency PREVIEW STAGE_FILE ROUNDS\n");
        return 2;
    }
    const std::string preview = argv[1];
    const int rounds = std::atoi(argv[3]);
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string plain = bytes.str();
    const std::string boxed = plain + "Object,Box,0,0,100,100,200\n";

    char pattern[] = "/tmp/preview-latency-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern, file = dir + "/stage.dat";
    std::ofstream(file, std::ios::binary) << plain;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "preview_latency: no display\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    const quenlith::bench::PreviewUnderTest under("preview_latency", preview, dir, display);
    const Window window = under.window();
    if (window == 0) return 1;
    const pid_t pid = under.pid();
    const long rssBefore = rssKb(pid);

    std::vector<double> times[2];
    int saves = 0;
    for (int mode = 0; mode < 2; ++mode)
        for (int round = 0; round < rounds; ++round) {
            const std::uint64_t before = pictureHash(display, window);
            const std::string& next = saves++ % 2 == 0 ? boxed : plain;
            const Clock::time_point start = Clock::now();
            if (mode == 0) {
                std::ofstream(file, std::ios::binary | std::ios::trunc) << next;
            } else {
                std::ofstream(file + ".new", std::ios::binary) << next;
                std::rename((file + ".new").c_str(), file.c_str());
            }
            bool changed = false;
            while (!changed && Clock::now() - start < std::chrono::seconds(5))
                changed = pictureHash(display, window) != before;
            if (!changed) {
                std::fprintf(stderr, "preview_latency: no new picture within 5 s of a save\n");
                return 1;
            }
            times[mode].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // Whatever the save left to do settles before the next one.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    // The pointer from one object to another: a new outline and strip at the foot.
    std::vector<double> hovers;
    const int spots[2][2] = {{89, 239}, {590, 300}};
    XWarpPointer(display, None, window, 0, 0, 0, 0, 320, 10);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int round = 0; round < rounds; ++round) {
        const std::uint64_t before = pictureHash(display, window);
        const Clock::time_point start = Clock::now();
        XWarpPointer(display, None, window, 0, 0, 0, 0, spots[round % 2][0], spots[round % 2][1]);
        XSync(display, False);
        bool changed = false;
        while (!changed && Clock::now() - start < std::chrono::seconds(2))
            changed = pictureHash(display, window) != before;
        if (changed)
            hovers.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    XWarpPointer(display, None, window, 0, 0, 0, 0, 320, 10);
    XSync(display, False);
    const long rssAfter = rssKb(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long ticksBefore = cpuTicks(pid);
    const Clock::time_point restStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double rest = static_cast<double>(cpuTicks(pid) - ticksBefore) / sysconf(_SC_CLK_TCK) /
                        std::chrono::duration<double>(Clock::now() - restStart).count();
    std::printf("%-22s save to new picture, median of %d: in place %.1f ms, by rename %.1f ms\n",
                std::filesystem::path(argv[2]).filename().c_str(), rounds, median(times[0]),
                median(times[1]));
    std::printf("%-22s pointer to hover strip, median of %zu of %d moves: %.1f ms\n", "",
                hovers.size(), rounds, median(hovers));
    std::printf("%-22s memory %ld kB before %d saves, %ld kB after; at rest %.2f %% of a core\n",
                "", rssBefore, saves, rssAfter, 100 * rest);
    XCloseDisplay(display);
    return 0;
}
