// A stage file's run as the program draws it, frame by frame, for the preview: the program's
// own construct state, Stage::update, Stage::draw and device, on a headless window.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "stagefile/construct_table.h"
#include "window/headless.h"

class Stage;

namespace quenlith::preview {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The first frame in play: the fade (64 frames) and the banner (120) are over.
constexpr int kPlayFrame = 190;

// Where an object's place (its x, y at depth 0) falls on the picture.
struct ScreenPoint {
    bool visible = false;  // in front of the eye
    int x = 0;
    int y = 0;
};

// One at a time: a run holds the headless window system while it lives (as the checker does).
class StageRun {
public:
    // The rows as the program's reader gave them; nothing is built yet.
    explicit StageRun(ConstructTable table);
    ~StageRun();
    StageRun(const StageRun&) = delete;
    StageRun& operator=(const StageRun&) = delete;

    // Whether the headless device could be made.
    bool ready() const { return device_ != nullptr; }

    // Frame `frame` (1 for the first) of a fresh run: a fresh device and stage, each frame's
    // update up to it, then that frame drawn as the program draws it.
    void seek(int frame);
    // The next frame of the same run, as the program's loop goes on.
    void advance();

    const ConstructTable& table() const { return table_; }
    int frame() const { return frame_; }
    // The device the current frame was drawn on.
    IDirect3DDevice9* device() const { return device_; }
    // The picture of the current frame, ARGB, top row first.
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

    // The stage's objects, in the order the construct state made them.
    std::size_t objectCount() const;
    ScreenPoint place(std::size_t object) const;

    // Each pixel's object (its index + 1; 0 where none shows) in the first frame in play: the
    // checker's play frame (check/play_frame.h) drawn on a device of its own, read from its
    // inspection plane; empty if that device cannot be made.
    std::vector<std::uint32_t> objectPlane();

private:
    struct Capture : platform::HeadlessObserver {
        void onFrame(HWND, const platform::PresentedFrame& frame) override;
        std::vector<std::uint32_t>* pixels = nullptr;
        HWND window = nullptr;  // the one whose frames are the picture
    };
    void release();
    // A device as the program makes its own, for the window given.
    IDirect3DDevice9* makeDevice(HWND window);
    void drawFrame();

    ConstructTable table_;
    Capture capture_;
    std::unique_ptr<platform::HeadlessRun> run_;
    HWND window_ = nullptr;
    HWND pickWindow_ = nullptr;
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    std::unique_ptr<Stage> stage_;
    int frame_ = 0;
    std::vector<std::uint32_t> pixels_;
    D3DMATRIX view_ = {};
    D3DMATRIX projection_ = {};
};

}  // namespace quenlith::preview
