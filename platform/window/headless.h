// Running the program without a display, for tests and tools.
//
// While a HeadlessRun is alive, windows are created without a display, Present does not
// wait for a refresh, every presented frame is handed to the observer, and MessageBoxA
// writes its text to stderr and answers OK at once. The observer may close the window
// after any frame exactly as a user's close does.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace quenlith::platform {

struct PresentedFrame {
    int number;  // 1 for the first frame presented in this run
    int width;
    int height;
    const std::uint32_t* pixels;  // ARGB, top row first, width pixels a row
};

class HeadlessObserver {
public:
    virtual ~HeadlessObserver() = default;
    virtual void onFrame(HWND window, const PresentedFrame& frame) {
        (void)window;
        (void)frame;
    }
    // Text and caption decoded to UTF-8; framesPresented counts the frames before the box.
    virtual void onMessageBox(const std::string& text, const std::string& caption,
                              int framesPresented) {
        (void)text;
        (void)caption;
        (void)framesPresented;
    }
};

class HeadlessRun {
public:
    explicit HeadlessRun(HeadlessObserver* observer);
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;
};

// Sends WM_CLOSE to the window, as the window manager's close button does; it is delivered
// inside the next PeekMessageW.
void closeWindowAsUser(HWND window);

// Posts a window message as the window system would (for tests of the frame loop).
void queueWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window's title in UTF-8 and its client size.
std::string windowTitle(HWND window);
void windowClientSize(HWND window, int* width, int* height);

}  // namespace quenlith::platform
