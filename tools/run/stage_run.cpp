#include "run/stage_run.h"

#include <algorithm>
#include <cmath>

#include "device/inspect.h"
#include "stage/stage.h"
#include "stage/states/states.h"

namespace quenlith::run {
namespace {

const wchar_t kClass[] = L"quenlith-run";

// A window the size of the program's back buffer, which nothing shows.
HWND makeWindow() {
    return CreateWindowExW(0, kClass, kClass, WS_OVERLAPPEDWINDOW, 0, 0, kBackBufferWidth,
                           kBackBufferHeight, nullptr, nullptr, nullptr, nullptr);
}

// The program's own stage, on the rows given rather than the file it would open: the rows
// are those the checker was given, so the picture and the findings are of one reading.
std::unique_ptr<Stage> makeStage(IDirect3DDevice9* device, ConstructTable table) {
    auto stage = std::make_unique<Stage>(device);
    delete stage->state;
    stage->state = new Stage::State_ConstructStage(std::move(table));
    return stage;
}

}  // namespace

void StageRun::Capture::onFrame(HWND shown, const platform::PresentedFrame& frame) {
    // The picker's frames, on a window of their own, are not the picture.
    if (pixels != nullptr && shown == window)
        pixels->assign(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.width) *
                                                        static_cast<std::size_t>(frame.height));
}

StageRun::StageRun(ConstructTable table) : table_(std::move(table)) {
    capture_.pixels = &pixels_;
    run_ = std::make_unique<platform::HeadlessRun>(&capture_);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    window_ = makeWindow();
    capture_.window = window_;
    {
        // A tool waits on its frames (a save's picture, a check): each is drawn with every
        // thread the device has, not only as many as the display's pace would call for. The
        // bytes are the same either way.
        device::Options options;
        options.threadsAsNeeded = false;
        const device::ProgramDeviceOptions everyThread(options);
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    }
    device_ = makeDevice(window_);
}

StageRun::~StageRun() {
    release();
    if (direct3d_ != nullptr) direct3d_->Release();
}

void StageRun::release() {
    stage_.reset();
    if (device_ != nullptr) device_->Release();
    device_ = nullptr;
}

IDirect3DDevice9* StageRun::makeDevice(HWND window) {
    IDirect3DDevice9* device = nullptr;
    if (window != nullptr && direct3d_ != nullptr) createProgramDevice(direct3d_, window, &device);
    return device;
}

std::unique_ptr<Stage> StageRun::reach(IDirect3DDevice9* device, int frame) {
    std::unique_ptr<Stage> stage =
        handOver_ ? makeStage(device, std::move(table_)) : makeStage(device, table_);
    handOver_ = false;
    // Frame 1's update builds the stage; its draw, outside a scene, records nothing but
    // leaves on the device what the program's first frames leave for all later ones (the
    // fade's blending stays on). Every other state a frame draws with, its own draw sets, so
    // the frames between need no drawing.
    stage->update();
    if (frame > 1) {
        stage->draw();
        for (int f = 2; f <= frame; ++f) stage->update();
    }
    return stage;
}

bool StageRun::restart(int frame) {
    // A device nothing was drawn on yet is as fresh as a new one: the first seek takes the
    // one made with the run (on which a tool may have built meshes or a font meanwhile).
    stage_.reset();
    if (drawn_ || device_ == nullptr) {
        release();
        device_ = makeDevice(window_);
    }
    if (device_ == nullptr) return false;
    drawn_ = true;
    frame_ = std::max(frame, 1);
    stage_ = reach(device_, frame_);
    return true;
}

void StageRun::noteTransforms() {
    device_->GetTransform(D3DTS_VIEW, &view_);
    device_->GetTransform(D3DTS_PROJECTION, &projection_);
}

void StageRun::seek(int frame) {
    capture_.pixels = &pixels_;
    if (!restart(frame)) return;
    drawFrame(device_, *stage_);
    noteTransforms();
}

void StageRun::advance() {
    if (stage_ == nullptr) return;
    stage_->update();
    ++frame_;
    drawFrame(device_, *stage_);
    noteTransforms();
}

PlayFrame StageRun::seekPlay() {
    capture_.pixels = &pixels_;
    return playFrame();
}

PlayFrame StageRun::playFrame() {
    if (!restart(kPlayFrame)) return PlayFrame();
    PlayFrame frame = drawPlayFrame(device_, *stage_);
    noteTransforms();
    return frame;
}

PlayFrame StageRun::seekPlayOnce(Picture picture) {
    handOver_ = true;
    if (picture == Picture::Kept) return seekPlay();
    // Such a tool reads the pictures on the device, when it needs them at all: no copy is
    // kept, of this frame or of any it draws after it on the run's device.
    std::vector<std::uint32_t>().swap(pixels_);
    capture_.pixels = nullptr;
    return playFrame();
}

std::size_t StageRun::objectCount() const {
    return stage_ != nullptr ? stage_->objects.size() : 0;
}

ScreenPoint StageRun::place(std::size_t object) const {
    ScreenPoint point;
    if (stage_ == nullptr || object >= stage_->objects.size()) return point;
    const float in[4] = {static_cast<float>(stage_->objects[object]->x),
                         static_cast<float>(stage_->objects[object]->y), 0.0f, 1.0f};
    float viewed[4], out[4];
    for (int c = 0; c < 4; ++c)
        viewed[c] = in[0] * view_.m[0][c] + in[1] * view_.m[1][c] + in[2] * view_.m[2][c] +
                    in[3] * view_.m[3][c];
    for (int c = 0; c < 4; ++c)
        out[c] = viewed[0] * projection_.m[0][c] + viewed[1] * projection_.m[1][c] +
                 viewed[2] * projection_.m[2][c] + viewed[3] * projection_.m[3][c];
    if (!(out[3] > 0.0f)) return point;
    const float x = (out[0] / out[3] + 1.0f) * 0.5f * kBackBufferWidth;
    const float y = (1.0f - out[1] / out[3]) * 0.5f * kBackBufferHeight;
    if (!(x > -1e6f && x < 1e6f && y > -1e6f && y < 1e6f)) return point;
    point.visible = true;
    point.x = static_cast<int>(x);
    point.y = static_cast<int>(y);
    return point;
}

std::optional<StageRun::PlanePoint> StageRun::planeAt(double x, double y) const {
    if (stage_ == nullptr) return std::nullopt;
    // The view and projection in one: a point of the plane (px, py, 0, 1) goes to
    // px * m[0] + py * m[1] + m[3]; it shows at (nx, ny) where that, over its w, is (nx, ny).
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            m[r][c] = 0;
            for (int k = 0; k < 4; ++k)
                m[r][c] += static_cast<double>(view_.m[r][k]) * projection_.m[k][c];
        }
    const double nx = x / kBackBufferWidth * 2.0 - 1.0;
    const double ny = 1.0 - y / kBackBufferHeight * 2.0;
    const double a = m[0][0] - nx * m[0][3], b = m[1][0] - nx * m[1][3];
    const double c = m[0][1] - ny * m[0][3], d = m[1][1] - ny * m[1][3];
    const double e = nx * m[3][3] - m[3][0], f = ny * m[3][3] - m[3][1];
    const double det = a * d - b * c;
    if (!(std::abs(det) > 1e-12)) return std::nullopt;
    PlanePoint point{(e * d - b * f) / det, (a * f - e * c) / det};
    // Behind the eye, or so far that the plane is seen edge on.
    const double w = point.x * m[0][3] + point.y * m[1][3] + m[3][3];
    if (!(w > 0) || !(std::abs(point.x) < 1e9 && std::abs(point.y) < 1e9)) return std::nullopt;
    return point;
}

void StageRun::placeAndRedraw(std::size_t object, int x, int y) {
    if (stage_ == nullptr || object >= stage_->objects.size()) return;
    stage_->objects[object]->x = x;
    stage_->objects[object]->y = y;
    drawFrame(device_, *stage_);
    noteTransforms();
}

std::vector<std::uint32_t> StageRun::objectPlane() {
    std::vector<std::uint32_t> plane;
    if (pickWindow_ == nullptr) pickWindow_ = makeWindow();
    IDirect3DDevice9* device = makeDevice(pickWindow_);
    if (device == nullptr) return plane;
    {
        // The play frame, with the plane of which object each pixel shows.
        std::unique_ptr<Stage> stage = reach(device, kPlayFrame);
        const PlayFrame frame = drawPlayFrame(device, *stage);
        if (frame.drawn) {
            plane.resize(frame.objects.size());
            for (std::size_t p = 0; p < plane.size(); ++p)
                plane[p] = frame.objects[p] == kNoObject
                               ? 0
                               : static_cast<std::uint32_t>(frame.objects[p] + 1);
        }
    }
    device->Release();
    return plane;
}

}  // namespace quenlith::run
