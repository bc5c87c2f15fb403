// Window classes, windows and the thread's queue, headless.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "window/headless.h"

namespace {

// Drives window classes, windows and the thread's message queue without a screen. The tests open a
// HeadlessRun first and then, where they need a window, make one whose procedure logs each message
// here before answering it. Messages go in by queueing, closing or posting, come out through
// PeekMessageW, and reach the procedure through DispatchMessageW. The log outlives a test, so the
// one that compares it clears it first.
std::vector<UINT> gReceived;

// WM_USER is answered with 42 because DefWindowProcW would give 0, so a 42 proves that the result
// came from this procedure.
LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    gReceived.push_back(message);
    return message == WM_USER ? 42 : DefWindowProcW(window, message, wParam, lParam);
}

// Registers the class on each call, so it can be used once per run: a second registration of the
// name is refused and would fail the check here.
HWND makeWindow() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = L"Quenlith";
    EXPECT_NE(RegisterClassExW(&wc), 0);
    RECT rect = {0, 0, 640, 480};
    // Grows the rectangle by the frame and caption around a 640 x 480 client area, so left and top
    // may turn negative and the window's size is taken from the differences.
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExW(0, L"Quenlith", L"Quenlith", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                           rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                           nullptr, nullptr);
}

TEST(WindowSystem, adjusted_rectangle_gives_the_asked_client_area) {
    quenlith::platform::HeadlessRun run(nullptr);
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    int width = 0, height = 0;
    quenlith::platform::windowClientSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(quenlith::platform::windowTitle(window), "Quenlith");
}

TEST(WindowSystem, unknown_class_and_duplicate_registration_fail) {
    quenlith::platform::HeadlessRun run(nullptr);
    EXPECT_EQ(
        CreateWindowExW(0, L"nothing", L"x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    char text[128];
    // GetLastError still holds the failed creation's error here. FormatMessageA returns the number
    // of characters written, and 0 when it has no text.
    EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, text,
                             sizeof(text), nullptr),
              0u);
    makeWindow();
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = L"Quenlith";
    EXPECT_EQ(RegisterClassExW(&wc), 0);
}

TEST(WindowSystem, dispatch_returns_the_procedures_result) {
    quenlith::platform::HeadlessRun run(nullptr);
    HWND window = makeWindow();
    quenlith::platform::queueWindowMessage(window, WM_USER, 0, 0);
    MSG msg = {};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageW(&msg), 42);
}

TEST(WindowSystem, peek_takes_one_message_per_call_in_order_and_quit_reaches_no_window) {
    quenlith::platform::HeadlessRun run(nullptr);
    HWND window = makeWindow();
    // Drops what earlier tests and the window's creation may have logged.
    gReceived.clear();
    quenlith::platform::queueWindowMessage(window, WM_USER, 0, 0);
    quenlith::platform::closeWindowAsUser(window);
    PostQuitMessage(0);

    MSG msg = {};
    std::vector<UINT> taken;
    std::vector<LRESULT> results;
    // PeekMessageW returns TRUE for WM_QUIT as well, unlike GetMessageW, so this loop ends only
    // when the queue is empty.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back(msg.message);
        results.push_back(DispatchMessageW(&msg));
    }
    // The sent close is delivered inside the first call, ahead of the posted messages.
    EXPECT_EQ(taken, (std::vector<UINT>{WM_USER, WM_QUIT}));
    // A window still standing would have answered 42.
    EXPECT_EQ(results[0], 0) << "the window went with the close before WM_USER was dispatched";
    // WM_CLOSE passed on to DefWindowProcW destroys the window; WM_QUIT reached nobody.
    EXPECT_EQ(gReceived, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT))
        << "an empty queue leaves the record as it was";
}

TEST(WindowSystem, offset_rect_moves_both_corners) {
    RECT r = {0, 0, 643, 60};
    // Integer division cuts toward zero: -3 / 2 is -1, so left becomes -1 and right 642. Downwards
    // it is 210 - 60 = 150, giving 150 and 210.
    OffsetRect(&r, (640 - 643) / 2, (480 - 60) / 2 - 60);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.right, 642);
    EXPECT_EQ(r.top, 150);
    EXPECT_EQ(r.bottom, 210);
}

class BoxRecorder : public quenlith::platform::HeadlessObserver {
public:
    void onMessageBox(const std::string& text, const std::string& caption, int) override {
        texts.push_back(text);
        captions.push_back(caption);
    }
    std::vector<std::string> texts, captions;
};

TEST(WindowSystem, headless_message_box_answers_ok_with_decoded_text) {
    BoxRecorder recorder;
    quenlith::platform::HeadlessRun run(&recorder);
    // Has to start before the call, since the headless box writes its text and a newline to stderr
    // as it answers.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "\x83\x74\x83\x40\x83\x43\x83\x8B", "", MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ファイル\n");
    EXPECT_EQ(recorder.texts, std::vector<std::string>{"ファイル"});
    EXPECT_EQ(recorder.captions, std::vector<std::string>{""});
}

}  // namespace
