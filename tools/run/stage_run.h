// A stage file's run as the program runs it, for every tool: the program's own device
// (app/frame.h, createProgramDevice), construct state, Stage::update and frame turn
// (drawFrame), on a headless window. seek and advance are the tools' one way to a frame.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/frame.h"
#include "run/play_frame.h"
#include "stagefile/construct_table.h"
#include "window/headless.h"

class Stage;

namespace quenlith::run {

// Where an object's place (its x, y at depth 0) falls on the picture.
struct ScreenPoint {
    bool visible = false;  // in front of the eye
    int x = 0;
    int y = 0;
};

// One at a time: a run holds the headless window system while it lives.
class StageRun {
public:
    // The rows as the program's reader gave them; nothing is built yet.
    explicit StageRun(ConstructTable table = {});
    ~StageRun();
    StageRun(const StageRun&) = delete;
    StageRun& operator=(const StageRun&) = delete;

    // Whether the headless device could be made.
    bool ready() const { return device_ != nullptr; }
    // Other rows for the next seek; the frame drawn stays until then.
    void setTable(ConstructTable table) { table_ = std::move(table); }

    // Frame `frame` (1 for the first) of a fresh run: a fresh device and stage, each frame's
    // update up to it, then that frame drawn as the program draws it.
    void seek(int frame);
    // The next frame of the same run, as the program's loop goes on.
    void advance();
    // seek(kPlayFrame), with the frame drawn on the device's inspection plane as well.
    PlayFrame seekPlay();
    // seekPlay, the rows handed to the stage rather than copied for it, as the program hands
    // its own over: for a tool that draws them once. The next seek needs setTable first.
    // Unless the picture is asked for, keeps no copy of it, nor of any later frame's until the
    // next seek (pixels() is empty): the device's back buffer holds it.
    enum class Picture { OnDeviceOnly, Kept };
    PlayFrame seekPlayOnce(Picture picture = Picture::OnDeviceOnly);

    const ConstructTable& table() const { return table_; }
    int frame() const { return frame_; }
    // The device and the stage the current frame was drawn with (null before a seek).
    IDirect3DDevice9* device() const { return device_; }
    Stage* stage() const { return stage_.get(); }
    // The picture of the current frame, ARGB, top row first.
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

    // The stage's objects, in the order the construct state made them (row order).
    std::size_t objectCount() const;
    ScreenPoint place(std::size_t object) const;
    // The point of the stage's plane (depth 0, where every object stands) that shows at
    // (x, y) of the picture, by the current frame's transforms; nothing where none does.
    struct PlanePoint {
        double x = 0, y = 0;
    };
    std::optional<PlanePoint> planeAt(double x, double y) const;
    // Object `object` placed at (x, y) in the stage as it stands, and the current frame drawn
    // again: the picture a fresh run of rows that place it there would draw, as objects keep
    // their place and only their place moves with their row's X and Y.
    void placeAndRedraw(std::size_t object, int x, int y);

    // Each pixel's object (its index + 1; 0 where none shows) in the first frame in play,
    // drawn on a device of its own so that the frame shown is left as it is; empty if that
    // device cannot be made.
    std::vector<std::uint32_t> objectPlane();

private:
    struct Capture : platform::HeadlessObserver {
        void onFrame(HWND, const platform::PresentedFrame& frame) override;
        std::vector<std::uint32_t>* pixels = nullptr;
        HWND window = nullptr;  // the one whose frames are the picture
    };
    void release();
    PlayFrame playFrame();  // seekPlay's drawing
    IDirect3DDevice9* makeDevice(HWND window);
    // A fresh stage of the rows on the device, its update done up to frame `frame`'s.
    std::unique_ptr<Stage> reach(IDirect3DDevice9* device, int frame);
    // A fresh device and stage at frame `frame`'s update, to be drawn; false without a device.
    bool restart(int frame);
    void noteTransforms();

    ConstructTable table_;
    Capture capture_;
    std::unique_ptr<platform::HeadlessRun> run_;
    HWND window_ = nullptr;
    HWND pickWindow_ = nullptr;
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    bool drawn_ = false;     // whether a frame was begun on device_
    bool handOver_ = false;  // whether the next stage made takes table_ itself
    std::unique_ptr<Stage> stage_;
    int frame_ = 0;
    std::vector<std::uint32_t> pixels_;
    D3DMATRIX view_ = {};
    D3DMATRIX projection_ = {};
};

}  // namespace quenlith::run
