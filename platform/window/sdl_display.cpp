#include "window/sdl_display.h"

#include <SDL.h>
#include <dlfcn.h>
#include <langinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace quenlith::platform::sdl {
namespace {

bool gOpened = false;

using Clock = std::chrono::steady_clock;
Clock::time_point gNextRefresh{};

}  // namespace

namespace {

// A display the environment names, and how to tell the user about it.
struct Candidate {
    const char* driver;
    std::string name;     // as the user would recognise it
    std::string problem;  // why it cannot be used without asking SDL; empty when it may work
};

// A Wayland socket that is not there is reported here: asked, the Wayland library would
// print its own complaint on stderr beside ours.
Candidate waylandCandidate(const std::string& display) {
    Candidate candidate{"wayland", "Wayland display \"" + display + "\"", ""};
    std::string path = display;
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime == '\0') {
            candidate.problem = "XDG_RUNTIME_DIR is not set";
            return candidate;
        }
        path = std::string(runtime) + "/" + path;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        candidate.problem = "no socket " + path;
    return candidate;
}

std::vector<Candidate> candidates() {
    std::vector<Candidate> list;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // X first, as SDL would choose: its windows get the desktop's title bar everywhere.
    if (x != nullptr && *x != '\0')
        list.push_back({"x11", "display \"" + std::string(x) + "\"", ""});
    if (wayland != nullptr && *wayland != '\0') list.push_back(waylandCandidate(wayland));
    return list;
}

bool isUnseen(const char* driver) {
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
           std::strcmp(driver, "dummy") == 0;
}

// The X server gone, Xlib's own handler prints one line or two depending on whether a read or
// a write found it gone; ours says it in one line of our own, whichever it was. Nothing is
// left to run at exit (an exit handler that talked to the display would hang).
int displayBroke(void*) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "quenlith: the connection to display \"%s\" broke (the X server is gone)\n",
                 display != nullptr ? display : "");
    _exit(1);
}

// SDL loads Xlib itself, when it connects; the library is loaded here first (SDL then shares
// it) so that the handler is there from the connection's first request on.
void handleBrokenDisplay() {
    static bool done = false;
    if (done) return;
    done = true;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
    if (xlib == nullptr) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    const auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set != nullptr) set(displayBroke);
}

enum class Video { started, unseen, failed };

// Starts SDL's video on one back end: the chosen one, or SDL's own choice for null. A back
// end that draws off screen is no display: SDL is left as it was.
Video startVideo(const char* driver, std::string* unseen = nullptr) {
    if (driver != nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    const char* x = std::getenv("DISPLAY");
    if (x != nullptr && *x != '\0') handleBrokenDisplay();
    // What SDL says after a failure must be about this start, not something it tried before.
    SDL_ClearError();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Video::failed;
    if (!isUnseen(SDL_GetCurrentVideoDriver())) return Video::started;
    if (unseen != nullptr) *unseen = SDL_GetCurrentVideoDriver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Video::unseen;
}

}  // namespace

bool openDisplay(std::string* reason) {
    if (gOpened) return true;
    // A close must only reach the program as a request; it decides when to end.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window's own framebuffer (shared memory on X11): a GL-backed one would run a
    // software GL driver just to copy our frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') {
        std::string unseen;
        const Video video = startVideo(nullptr, &unseen);
        if (video == Video::started) {
            gOpened = true;
        } else {
            *reason = std::string("no display could be opened with SDL_VIDEODRIVER=") + chosen;
            const char* error = SDL_GetError();
            if (video == Video::unseen) {
                *reason += " (SDL's \"" + unseen + "\" driver shows no window)";
            } else if (error != nullptr && *error != '\0') {
                *reason += std::string(" (") + error + ")";
            }
        }
    } else {
        // Each display the environment names is tried in turn, and only those: SDL's other
        // back ends would add their own complaints to stderr.
        const std::vector<Candidate> list = candidates();
        if (list.empty()) {
            *reason = "no display could be opened (neither DISPLAY nor WAYLAND_DISPLAY is set)";
            return false;
        }
        std::string failures;
        for (const Candidate& candidate : list) {
            if (candidate.problem.empty() && startVideo(candidate.driver) == Video::started) {
                gOpened = true;
                break;
            }
            if (!failures.empty()) failures += "; ";
            failures += "cannot open " + candidate.name;
            if (!candidate.problem.empty()) failures += " (" + candidate.problem + ")";
        }
        if (!gOpened) *reason = failures;
    }
    // Nothing is left to run at exit: when the display dies, Xlib ends the process from
    // inside its error handler, and an exit handler that talked to the display would hang.
    return gOpened;
}

void closeDisplay() {
    if (!gOpened) return;
    SDL_Quit();
    gOpened = false;
}

SDL_Window* createWindow(const std::string& utf8Title, int x, int y, int clientWidth,
                         int clientHeight, bool resizable, std::string* reason) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (resizable) flags |= SDL_WINDOW_RESIZABLE;
    // CW_USEDEFAULT in x lets the window manager choose and ignores y.
    if (x == CW_USEDEFAULT) x = y = SDL_WINDOWPOS_UNDEFINED;
    SDL_Window* window =
        SDL_CreateWindow(utf8Title.c_str(), x, y, clientWidth, clientHeight, flags);
    if (window == nullptr)
        *reason = std::string("the window could not be made (") + SDL_GetError() + ")";
    return window;
}

void destroyWindow(SDL_Window* window) {
    SDL_DestroyWindow(window);
}

void showWindow(SDL_Window* window, bool show) {
    if (show) {
        SDL_ShowWindow(window);
    } else {
        SDL_HideWindow(window);
    }
}

std::uint32_t windowId(SDL_Window* window) {
    return SDL_GetWindowID(window);
}

void pumpEvents(EventSink& sink) {
    if (!gOpened) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            sink.closeRequested(0);
        } else if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                sink.closeRequested(event.window.windowID);
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                sink.resized(event.window.windowID, event.window.data1, event.window.data2);
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SHOWN ||
                       event.window.event == SDL_WINDOWEVENT_RESTORED) {
                sink.exposed(event.window.windowID);
            }
        }
    }
}

namespace {

// The part of a window's client area that lies on some screen, in its own coordinates.
SDL_Rect shownPart(SDL_Window* window, int width, int height) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_Rect screens = {0, 0, 0, 0};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0) SDL_UnionRect(&screens, &bounds, &screens);
    }
    if (screens.w <= 0 || screens.h <= 0) return {0, 0, width, height};  // none known: all
    const SDL_Rect area = {x, y, width, height};
    SDL_Rect shown;
    if (!SDL_IntersectRect(&area, &screens, &shown)) return {0, 0, 0, 0};
    return {shown.x - x, shown.y - y, shown.w, shown.h};
}

}  // namespace

void blit(SDL_Window* window, const std::uint32_t* pixels, int width, int height) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr || target->w <= 0 || target->h <= 0) return;  // e.g. minimised
    const int pitch = width * 4;
    if (target->w == width && target->h == height &&
        (target->format->format == SDL_PIXELFORMAT_RGB888 ||
         target->format->format == SDL_PIXELFORMAT_ARGB8888)) {
        // The common case: same size and layout, one copy.
        SDL_LockSurface(target);
        auto* dst = static_cast<unsigned char*>(target->pixels);
        for (int row = 0; row < height; ++row) {
            std::memcpy(dst + static_cast<std::size_t>(row) * target->pitch,
                        pixels + static_cast<std::size_t>(row) * width, pitch);
        }
        SDL_UnlockSurface(target);
    } else {
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(pixels), width, height, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
        if (source == nullptr) return;
        // Only the part of a window on some screen is drawn and sent: a window far larger
        // than the screens (16000 x 16000) would otherwise take a scaled copy of its whole
        // area every frame, touching all of its framebuffer (a gigabyte) and taking a second
        // a frame. Pages of the framebuffer never drawn are never taken.
        const SDL_Rect shown = shownPart(window, target->w, target->h);
        SDL_SetClipRect(target, &shown);
        SDL_Rect whole = {0, 0, target->w, target->h};
        SDL_BlitScaled(source, nullptr, target, &whole);
        SDL_SetClipRect(target, nullptr);
        SDL_FreeSurface(source);
        if (shown.w > 0 && shown.h > 0) SDL_UpdateWindowSurfaceRects(window, &shown, 1);
        return;
    }
    SDL_UpdateWindowSurface(window);
}

void waitForRefresh(SDL_Window* window) {
    int rate = 0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) rate = mode.refresh_rate;
    if (rate <= 0) rate = 60;
    const auto period = std::chrono::nanoseconds(1000000000LL / rate);
    const auto now = Clock::now();
    // Keep a steady cadence; after a long frame, start again from now instead of racing.
    gNextRefresh += period;
    if (gNextRefresh < now || gNextRefresh > now + 2 * period) gNextRefresh = now + period;
    std::this_thread::sleep_until(gNextRefresh);
}

namespace {

// True when the user's environment names a locale whose characters are UTF-8.
bool environmentIsUtf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr)
        utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

// SDL's X11 box draws its text in the character set of the locale the environment names,
// which it takes up while the box is shown; in the C locale our UTF-8 text draws as nothing.
// So while the box is up the environment names a UTF-8 locale, and then is put back.
class Utf8EnvironmentLocale {
public:
    Utf8EnvironmentLocale() {
        if (environmentIsUtf8()) return;
        const char* all = std::getenv("LC_ALL");
        saved_ = all != nullptr ? std::optional<std::string>(all) : std::nullopt;
        changed_ = setenv("LC_ALL", "C.UTF-8", 1) == 0;
    }
    ~Utf8EnvironmentLocale() {
        if (!changed_) return;
        if (saved_) {
            setenv("LC_ALL", saved_->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }
    Utf8EnvironmentLocale(const Utf8EnvironmentLocale&) = delete;
    Utf8EnvironmentLocale& operator=(const Utf8EnvironmentLocale&) = delete;

private:
    std::optional<std::string> saved_;
    bool changed_ = false;
};

// SDL draws the box in a child process and waits for it, so while it is up neither the
// window's close nor a signal reaches the program. A signal that asks the program to end
// then ends it at once (exit 0, as a close does), and the child, set to die with its
// parent, takes the box with it.
void endAtOnce(int) {
    _exit(0);
}

void dieWithParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

class EndOnSignalWhileShown {
public:
    EndOnSignalWhileShown() {
        static const bool registered = pthread_atfork(nullptr, nullptr, dieWithParent) == 0;
        (void)registered;
        struct sigaction end = {};
        end.sa_handler = endAtOnce;
        sigemptyset(&end.sa_mask);
        sigaction(SIGTERM, &end, &term_);
        sigaction(SIGINT, &end, &interrupt_);
    }
    ~EndOnSignalWhileShown() {
        sigaction(SIGTERM, &term_, nullptr);
        sigaction(SIGINT, &interrupt_, nullptr);
    }
    EndOnSignalWhileShown(const EndOnSignalWhileShown&) = delete;
    EndOnSignalWhileShown& operator=(const EndOnSignalWhileShown&) = delete;

private:
    struct sigaction term_ = {}, interrupt_ = {};
};

}  // namespace

bool showMessageBox(const std::string& utf8Text, const std::string& utf8Caption) {
    Utf8EnvironmentLocale utf8;
    EndOnSignalWhileShown endOnSignal;
    return SDL_ShowSimpleMessageBox(0, utf8Caption.c_str(), utf8Text.c_str(), nullptr) == 0;
}

}  // namespace quenlith::platform::sdl
