// What the preview's benchmarks ask of its window on the display: found by its title, its
// picture as a hash (to see that it changed), the preview started and ended; and the median
// of their times.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quenlith::bench {

inline std::string titleOf(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

inline Window find(Display* display, Window root, const std::string& title) {
    Window parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = titleOf(display, children[i]) == title ? children[i]
                                                       : find(display, children[i], title);
    if (children != nullptr) XFree(children);
    return found;
}

// A hash of the window's 640 x 480 pixels.
inline std::uint64_t pictureHash(Display* display, Window window) {
    XImage* image = XGetImage(display, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    std::uint64_t hash = 1469598103934665603ull;
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * image->height;
    for (std::size_t i = 0; i < bytes; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, image->data + i, std::min<std::size_t>(8, bytes - i));
        hash = (hash ^ word) * 1099511628211ull;
    }
    XDestroyImage(image);
    return hash;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The preview started on a stage file in a scratch folder (its output to /dev/null), its
// window found; ended, and the folder removed, when this ends.
class PreviewUnderTest {
public:
    PreviewUnderTest(const char* program, const std::string& preview, const std::string& dir,
                     Display* display)
        : dir_(dir) {
        const std::string file = dir + "/stage.dat";
        pid_ = fork();
        if (pid_ == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
            execl(preview.c_str(), preview.c_str(), file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500 && window_ == 0; ++i) {
            window_ = find(
                display, DefaultRootWindow(display),
                std::filesystem::path(dir).filename().string() + "/stage.dat - Quenlith preview");
            if (window_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (window_ == 0) std::fprintf(stderr, "%s: no preview window\n", program);
        // The first picture shown and the terminal's lines written before the first change.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~PreviewUnderTest() {
        int status = 0;
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
        std::filesystem::remove_all(dir_);
    }
    PreviewUnderTest(const PreviewUnderTest&) = delete;
    PreviewUnderTest& operator=(const PreviewUnderTest&) = delete;
    pid_t pid() const { return pid_; }
    Window window() const { return window_; }

private:
    std::string dir_;
    pid_t pid_ = -1;
    Window window_ = 0;
};

}  // namespace quenlith::bench
