// Times a drag in the stage preview, on a display of its own, by the server's own pointer:
//   drag_latency PREVIEW STAGE_FILE ROUNDS
// Starts PREVIEW on a copy of the stage, finds a pixel inside an object, and ROUNDS times
// presses there, moves the pointer three times by a few pixels (timing each move until the
// window's pixels change) and releases (timing the release until the file is replaced),
// each drag going back where the one before came from. Prints the medians.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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

// The clear colour: no object there.
constexpr unsigned long kClear = 0x282850;

// A pixel whose square of 9 x 9 around it is all of objects, nearest the middle; false if
// none is.
bool objectPixel(Display* display, Window window, int* px, int* py) {
    XImage* image = XGetImage(display, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    auto solid = [&](int x, int y) {
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                if ((XGetPixel(image, x + dx, y + dy) & 0xFFFFFF) == kClear) return false;
        return true;
    };
    bool found = false;
    long best = 0;
    // Away from the corner's text and the foot's strip.
    for (int y = 100; y < 400; y += 3)
        for (int x = 40; x < 600; x += 3) {
            const long far = (x - 320L) * (x - 320L) + (y - 240L) * (y - 240L);
            if ((!found || far < best) && solid(x, y)) {
                found = true;
                best = far;
                *px = x;
                *py = y;
            }
        }
    XDestroyImage(image);
    return found;
}

ino_t inodeOf(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: drag_latency PREVIEW STAGE_FILE ROUNDS\n");
        return 2;
    }
    const std::string preview = argv[1];
    const int rounds = std::atoi(argv[3]);
    char pattern[] = "/tmp/drag-latency-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string dir = pattern, file = dir + "/stage.dat";
    std::filesystem::copy_file(argv[2], file);

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "drag_latency: no display\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    const quenlith::bench::PreviewUnderTest under("drag_latency", preview, dir, display);
    const Window window = under.window();
    if (window == 0) return 1;
    int x = 0, y = 0;
    if (!objectPixel(display, window, &x, &y)) {
        std::fprintf(stderr, "drag_latency: no object to take hold of\n");
        return 1;
    }
    auto pointerTo = [&](int px, int py) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), px, py, &rootX, &rootY,
                              &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XFlush(display);
    };
    auto button = [&](bool down) {
        XTestFakeButtonEvent(display, Button1, down ? True : False, CurrentTime);
        XFlush(display);
    };
    auto ms = [](Clock::time_point since) {
        return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
    };

    std::vector<double> moves, releases;
    for (int round = 0; round < rounds; ++round) {
        // To the right and back again: each drag starts where the object now is.
        const int from = round % 2 == 0 ? x : x + 12, to = round % 2 == 0 ? x + 12 : x;
        pointerTo(from, y);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        button(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        for (int step = 1; step <= 3; ++step) {
            const std::uint64_t before = pictureHash(display, window);
            const Clock::time_point start = Clock::now();
            pointerTo(from + (to - from) * step / 3, y);
            bool changed = false;
            while (!changed && Clock::now() - start < std::chrono::seconds(5))
                changed = pictureHash(display, window) != before;
            if (!changed) {
                std::fprintf(stderr, "drag_latency: no new picture within 5 s of a move\n");
                return 1;
            }
            moves.push_back(ms(start));
        }
        const ino_t before = inodeOf(file);
        const Clock::time_point start = Clock::now();
        button(false);
        while (inodeOf(file) == before && Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (inodeOf(file) == before) {
            std::fprintf(stderr, "drag_latency: the file was not written within 5 s\n");
            return 1;
        }
        releases.push_back(ms(start));
        // The picture of the file written settles before the next press.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    std::printf(
        "%-22s drag, median of %zu moves: %.1f ms to the new picture; of %zu releases: "
        "%.1f ms to the file written\n",
        std::filesystem::path(argv[2]).filename().c_str(), moves.size(), median(moves),
        releases.size(), median(releases));
    XCloseDisplay(display);
    return 0;
}
