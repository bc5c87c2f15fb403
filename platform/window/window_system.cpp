// Window classes, windows and the thread's message queue, on SDL or headless.
//
// Callers rely on: windows start hidden; PeekMessageW first delivers sent messages to their
// window procedures, then takes at most one posted message, in the order they were posted;
// WM_QUIT reaches no window procedure; a user's close arrives as a sent WM_CLOSE;
// MessageBoxA is modal and answers IDOK.
// Left out: filters other than window and range, timers, input.
#include "window/window_system.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "text/narrow_text.h"
#include "window/headless.h"
#include "window/sdl_display.h"

namespace quenlith::platform {
namespace {

// Frame metrics of an overlapped window: a sizing border and a caption.
constexpr int kBorder = 8;
constexpr int kCaption = 23;

constexpr DWORD kErrorNoDisplay = 0x20000001;
constexpr DWORD kErrorInvalidArgument = 87;
constexpr DWORD kErrorClassNotFound = 1411;
constexpr DWORD kErrorClassExists = 1410;

struct Window {
    HWND handle;
    WNDPROC procedure;
    std::string title;
    int clientWidth;
    int clientHeight;
    SDL_Window* sdlWindow;  // null when headless
    bool visible;
    bool stale = true;  // the window's picture needs drawing even if the frame is unchanged
};

struct WindowSystem {
    std::map<std::wstring, WNDCLASSEXW> classes;
    std::vector<std::unique_ptr<Window>> windows;
    std::deque<MSG> queue;  // posted messages
    std::deque<MSG> sent;   // sent messages, delivered inside the next PeekMessageW
    std::uintptr_t nextHandle = 1;
    HeadlessObserver* observer = nullptr;
    bool headless = false;
    int framesPresented = 0;
};

WindowSystem& windowSystem() {
    static WindowSystem instance;
    return instance;
}

thread_local DWORD tLastError = 0;
thread_local std::string tLastErrorText;

Window* findWindow(HWND handle) {
    for (auto& window : windowSystem().windows) {
        if (window->handle == handle) return window.get();
    }
    return nullptr;
}

void enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool send = false) {
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    (send ? windowSystem().sent : windowSystem().queue).push_back(msg);
}

// A close from the window manager reaches the window procedure as a sent WM_CLOSE, the way
// the close button's own handling sends it: so a quit it posts is taken in the same call.
void sendUserClose(HWND window) {
    enqueue(window, WM_CLOSE, 0, 0, true);
}

class QueueEvents : public sdl::EventSink {
public:
    void closeRequested(std::uint32_t id) override {
        for (auto& window : windowSystem().windows) {
            if (window->sdlWindow != nullptr && (id == 0 || sdl::windowId(window->sdlWindow) == id))
                sendUserClose(window->handle);
        }
    }
    void exposed(std::uint32_t id) override {
        for (auto& window : windowSystem().windows) {
            if (window->sdlWindow != nullptr && sdl::windowId(window->sdlWindow) == id)
                window->stale = true;
        }
    }
    void resized(std::uint32_t id, int width, int height) override {
        for (auto& window : windowSystem().windows) {
            if (window->sdlWindow == nullptr || sdl::windowId(window->sdlWindow) != id) continue;
            window->clientWidth = width;
            window->clientHeight = height;
            window->stale = true;
            const auto size = static_cast<LPARAM>((height & 0xFFFF) << 16 | (width & 0xFFFF));
            enqueue(window->handle, WM_SIZE, 0, size);
        }
    }
};

void destroyWindow(Window* window) {
    if (window->sdlWindow != nullptr) sdl::destroyWindow(window->sdlWindow);
    auto& windows = windowSystem().windows;
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (it->get() == window) {
            windows.erase(it);
            return;
        }
    }
}

void resetWindowSystem() {
    WindowSystem& s = windowSystem();
    while (!s.windows.empty()) destroyWindow(s.windows.back().get());
    s.classes.clear();
    s.queue.clear();
    s.sent.clear();
    s.framesPresented = 0;
}

}  // namespace

void setLastError(DWORD code, const char* text) {
    tLastError = code;
    tLastErrorText = text;
}

bool isWindow(HWND window) {
    return findWindow(window) != nullptr;
}

void presentToWindow(HWND handle, const std::uint32_t* pixels, int width, int height,
                     bool unchanged) {
    Window* window = findWindow(handle);
    if (window == nullptr) return;
    WindowSystem& s = windowSystem();
    if (s.headless) {
        ++s.framesPresented;
        if (s.observer != nullptr)
            s.observer->onFrame(handle, PresentedFrame{s.framesPresented, width, height, pixels});
        return;
    }
    // An unchanged frame in a window shown as it was needs no copy; the refresh wait stays.
    if (window->visible && (window->stale || !unchanged)) {
        sdl::blit(window->sdlWindow, pixels, width, height);
        window->stale = false;
    }
    sdl::waitForRefresh(window->sdlWindow);
}

HeadlessRun::HeadlessRun(HeadlessObserver* observer) {
    resetWindowSystem();
    windowSystem().headless = true;
    windowSystem().observer = observer;
}

HeadlessRun::~HeadlessRun() {
    resetWindowSystem();
    windowSystem().headless = false;
    windowSystem().observer = nullptr;
}

void closeWindowAsUser(HWND window) {
    if (findWindow(window) != nullptr) sendUserClose(window);
}

void queueWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    enqueue(window, message, wParam, lParam);
}

std::string windowTitle(HWND handle) {
    Window* window = findWindow(handle);
    return window != nullptr ? window->title : std::string();
}

void windowClientSize(HWND handle, int* width, int* height) {
    Window* window = findWindow(handle);
    *width = window != nullptr ? window->clientWidth : 0;
    *height = window != nullptr ? window->clientHeight : 0;
}

}  // namespace quenlith::platform

using namespace quenlith::platform;

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
    if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXW) || wc->lpszClassName == nullptr ||
        wc->lpfnWndProc == nullptr) {
        setLastError(kErrorInvalidArgument, "the window class record is incomplete");
        return 0;
    }
    auto& classes = windowSystem().classes;
    if (classes.count(wc->lpszClassName) != 0) {
        setLastError(kErrorClassExists, "the window class is registered already");
        return 0;
    }
    classes[wc->lpszClassName] = *wc;
    return static_cast<ATOM>(classes.size());
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL) {
    if (rect == nullptr) return FALSE;
    if (style & WS_THICKFRAME) {
        rect->left -= kBorder;
        rect->right += kBorder;
        rect->bottom += kBorder;
        rect->top -= kBorder;
    }
    if ((style & WS_CAPTION) == WS_CAPTION) rect->top -= kCaption;
    return TRUE;
}

HWND WINAPI CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND, HMENU, HINSTANCE, LPVOID) {
    WindowSystem& s = windowSystem();
    auto found = className != nullptr ? s.classes.find(className) : s.classes.end();
    if (found == s.classes.end()) {
        setLastError(kErrorClassNotFound, "the window class is not registered");
        return nullptr;
    }
    // The window's outer size less the frame that AdjustWindowRect adds for this style.
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRect(&frame, style, FALSE);
    auto window = std::make_unique<Window>();
    window->procedure = found->second.lpfnWndProc;
    window->title = windowName != nullptr ? quenlith::text::wideToUtf8(windowName) : "";
    window->clientWidth = std::max(1, width - (frame.right - frame.left));
    window->clientHeight = std::max(1, height - (frame.bottom - frame.top));
    window->sdlWindow = nullptr;
    window->visible = false;
    if (!s.headless) {
        std::string reason;
        if (!sdl::openDisplay(&reason)) {
            setLastError(kErrorNoDisplay, reason.c_str());
            return nullptr;
        }
        window->sdlWindow =
            sdl::createWindow(window->title, x, y, window->clientWidth, window->clientHeight,
                              (style & WS_THICKFRAME) != 0, &reason);
        if (window->sdlWindow == nullptr) {
            setLastError(kErrorNoDisplay, reason.c_str());
            return nullptr;
        }
    }
    window->handle = reinterpret_cast<HWND>(s.nextHandle++);
    HWND handle = window->handle;
    s.windows.push_back(std::move(window));
    return handle;
}

BOOL WINAPI ShowWindow(HWND handle, int showCommand) {
    Window* window = findWindow(handle);
    if (window == nullptr) return FALSE;
    const BOOL wasVisible = window->visible ? TRUE : FALSE;
    window->visible = showCommand != SW_HIDE;
    window->stale = true;
    if (window->sdlWindow != nullptr) sdl::showWindow(window->sdlWindow, window->visible);
    return wasVisible;
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    WindowSystem& s = windowSystem();
    if (!s.headless) {
        QueueEvents events;
        sdl::pumpEvents(events);
    }
    while (!s.sent.empty()) {
        const MSG msg = s.sent.front();
        s.sent.pop_front();
        DispatchMessageW(&msg);
    }
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        const bool windowMatches = window == nullptr || it->hwnd == window;
        const bool rangeMatches = (filterMin == 0 && filterMax == 0) ||
                                  (it->message >= filterMin && it->message <= filterMax) ||
                                  it->message == WM_QUIT;
        if (!windowMatches || !rangeMatches) continue;
        *msg = *it;
        if (removeFlags & PM_REMOVE) s.queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    Window* window = findWindow(msg->hwnd);
    if (window == nullptr) return 0;
    return window->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI DefWindowProcW(HWND handle, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) {
        Window* window = findWindow(handle);
        if (window == nullptr) return 0;
        WNDPROC procedure = window->procedure;
        procedure(handle, WM_DESTROY, 0, 0);
        if ((window = findWindow(handle)) != nullptr) destroyWindow(window);
    }
    return 0;
}

void WINAPI PostQuitMessage(int exitCode) {
    enqueue(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    const std::string utf8Text = quenlith::text::narrowToUtf8(text != nullptr ? text : "");
    const std::string utf8Caption = quenlith::text::narrowToUtf8(caption != nullptr ? caption : "");
    WindowSystem& s = windowSystem();
    if (s.headless) {
        std::fprintf(stderr, "%s\n", utf8Text.c_str());
        if (s.observer != nullptr)
            s.observer->onMessageBox(utf8Text, utf8Caption, s.framesPresented);
        return IDOK;
    }
    // A quit already asked for (a close, or a signal that came while the program was busy)
    // dismisses a box before it shows, as a quit message does a modal box on Windows; the
    // quit stays queued for the caller's loop.
    MSG quit;
    if (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) && quit.message == WM_QUIT)
        return 0;
    // Without any way to show a box the user must still read the text.
    if (!sdl::showMessageBox(utf8Text, utf8Caption)) std::fprintf(stderr, "%s\n", utf8Text.c_str());
    return IDOK;
}

BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy) {
    if (rect == nullptr) return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

namespace quenlith::platform {
void closeDisplay() {
    sdl::closeDisplay();
}
}  // namespace quenlith::platform

DWORD WINAPI GetLastError() {
    return tLastError;
}

DWORD WINAPI FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, LPSTR buffer,
                            DWORD size, void*) {
    if (buffer == nullptr || size == 0 || (flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0) return 0;
    std::string text = messageId == tLastError && !tLastErrorText.empty()
                           ? tLastErrorText
                           : "error " + std::to_string(messageId);
    if (text.size() >= size) text.resize(size - 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}
