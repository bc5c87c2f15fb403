// A software device on a headless window, for drawing tests that read the back buffer.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <memory>

#include "window/headless.h"

namespace quenlith::test {

class HeadlessDevice {
public:
    HeadlessDevice(int width = 640, int height = 480, bool depthBuffer = true);
    ~HeadlessDevice();

    IDirect3DDevice9* get() const { return device_; }
    IDirect3DDevice9* operator->() const { return device_; }
    // RGB of a back-buffer pixel.
    std::uint32_t pixel(int x, int y) const;
    float depth(int x, int y) const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::unique_ptr<platform::HeadlessRun> run_;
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

}  // namespace quenlith::test
