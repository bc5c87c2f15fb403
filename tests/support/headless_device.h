// A software device on a headless window, for drawing tests that read the back buffer.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "device/inspect.h"
#include "window/headless.h"

namespace quenlith::test {

class HeadlessDevice {
public:
    // The observer, when given, sees every presented frame (and message box) of the run.
    HeadlessDevice(int width = 640, int height = 480, bool depthBuffer = true,
                   const device::Options& options = device::Options(),
                   platform::HeadlessObserver* observer = nullptr);
    ~HeadlessDevice();

    IDirect3DDevice9* get() const { return device_; }
    IDirect3DDevice9* operator->() const { return device_; }
    HWND window() const { return window_; }
    // RGB of a back-buffer pixel.
    std::uint32_t pixel(int x, int y) const;
    float depth(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::unique_ptr<platform::HeadlessRun> run_;
    HWND window_ = nullptr;
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    int width_, height_;
};

// A coloured pre-transformed vertex, as the overlay uses.
struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t color;
};

// Draws a strip of pre-transformed vertices inside a scene.
void drawStrip(IDirect3DDevice9* device, const ScreenVertex* vertices, unsigned triangles);
// A quad of one colour over the pixels [left, right) x [top, bottom) at depth z, as a
// two-triangle strip.
void drawQuad(HeadlessDevice& device, float left, float top, float right, float bottom, float z,
              std::uint32_t argb);

// A mesh of the corners given (position and normal, six floats each) and triangles of their
// indices, drawn alone on a target cleared to black and depth 1: a box mesh rewritten, its
// other vertices copies of the last corner and its other triangles collapsed onto corner 0.
// False when the mesh cannot be made; at most a box's 24 corners and 12 triangles.
bool drawCornersAlone(HeadlessDevice& device, const std::vector<std::array<float, 6>>& corners,
                      const std::vector<std::uint16_t>& indices);

// One frame as the program draws it: clear to the stage's colour and depth 1, then draw
// inside a scene, then present (unless told not to).
void drawFrame(IDirect3DDevice9* device, const std::function<void()>& draw, bool present = true);

// The world, view and projection transforms, light 0 (turned on) and the material a mesh is
// drawn with.
void setLitScene(IDirect3DDevice9* device, const D3DXMATRIX& world, const D3DXMATRIX& view,
                 const D3DXMATRIX& projection, const D3DLIGHT9& light,
                 const D3DMATERIAL9& material);

// Source-over blending (SRCALPHA, INVSRCALPHA), as the fade overlay leaves it.
void enableOverBlend(IDirect3DDevice9* device);

// The font the banner asks for (60 x 30, bold, Shift-JIS, fixed pitch), of the face given
// (code page 932 bytes; the banner's own by default). Null when it cannot be made.
ID3DXFont* bannerFont(IDirect3DDevice9* device, const char* face = nullptr);

}  // namespace quenlith::test
