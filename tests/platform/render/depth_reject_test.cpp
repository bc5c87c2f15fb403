// The coarse depth reject: a draw, or a triangle, wholly behind what its rows' depth tiles hold
// is dropped before it is set up. It must drop only what the depth test would fail at every
// pixel: an object just in front of, exactly at, and just behind the depth its rows hold draws
// as the compare says, over a whole clear (pending tiles), and over depths written since by a
// partial clear and by a draw (stale tiles), in whichever worker's rows they lie.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/headless_device.h"

namespace quenlith::test {
namespace {

constexpr float kHeld = 0.5f;
constexpr std::uint32_t kObject = 0x00FF00, kClear = 0x282850;

void quad(IDirect3DDevice9* device, float left, float top, float right, float bottom, float z,
          std::uint32_t argb) {
    const ScreenVertex v[4] = {{left, top, z, 1, argb},
                               {right, top, z, 1, argb},
                               {left, bottom, z, 1, argb},
                               {right, bottom, z, 1, argb}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
}

TEST(DepthReject, an_object_just_in_front_at_or_just_behind_the_held_depth_draws_as_compared) {
    enum Offset { InFront, At, Behind };
    struct Case {
        const char* what;
        DWORD zenable, zfunc;
        Offset offset;
        bool overHeld, overFar;  // drawn where the rows hold kHeld, and where they hold more
    };
    const Case cases[] = {
        {"less-equal, just in front", D3DZB_TRUE, D3DCMP_LESSEQUAL, InFront, true, true},
        {"less-equal, exactly at", D3DZB_TRUE, D3DCMP_LESSEQUAL, At, true, true},
        {"less-equal, just behind", D3DZB_TRUE, D3DCMP_LESSEQUAL, Behind, false, true},
        {"less, just in front", D3DZB_TRUE, D3DCMP_LESS, InFront, true, true},
        {"less, exactly at", D3DZB_TRUE, D3DCMP_LESS, At, false, true},
        {"less, just behind", D3DZB_TRUE, D3DCMP_LESS, Behind, false, true},
        {"greater, just in front", D3DZB_TRUE, D3DCMP_GREATER, InFront, false, false},
        {"greater, just behind", D3DZB_TRUE, D3DCMP_GREATER, Behind, true, false},
        {"greater-equal, exactly at", D3DZB_TRUE, D3DCMP_GREATEREQUAL, At, true, false},
        {"always, just behind", D3DZB_TRUE, D3DCMP_ALWAYS, Behind, true, true},
        {"no depth test, just behind", D3DZB_FALSE, D3DCMP_LESSEQUAL, Behind, true, true},
    };
    // Where the rows hold more than kHeld, inside the object and in rows a second worker owns
    // when there are four: none (the whole clear alone, its tiles pending), a partial clear to
    // 1 cutting depth tiles, or a draw at 0.9 written over the held depth (tiles gone stale).
    // Each alone, since one farther tile anywhere under the object keeps it from being dropped.
    enum Farther { None, Cleared, Drawn };
    struct Pixel {
        int x, y;
    };
    const Pixel heldPixels[] = {{64, 64}, {100, 120}, {104, 121}, {149, 131}, {191, 191}};
    const std::vector<Pixel> fartherPixels[] = {
        {}, {{101, 121}, {103, 122}}, {{150, 130}, {155, 132}}};
    const char* const fartherNames[] = {"a whole clear", "a partial clear", "a draw"};
    for (const int threads : {1, 4}) {
        for (const Farther farther : {None, Cleared, Drawn}) {
            for (const Case& c : cases) {
                device::Options options;
                options.threads = threads;
                options.threadsAsNeeded = false;
                HeadlessDevice device(640, 480, true, options);
                device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000 | kClear,
                              kHeld, 0);
                const D3DRECT cut = {101, 121, 104, 123};
                if (farther == Cleared) device->Clear(1, &cut, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
                device->BeginScene();
                device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
                if (farther == Drawn)
                    quad(device.get(), 149.5f, 129.5f, 155.5f, 132.5f, 0.9f, 0xff000000 | kClear);
                // Enough draws wholly off the target that the frame is shared among workers.
                for (int i = 0; i < 600; ++i)
                    quad(device.get(), -50, -50, -40, -40, 0.1f, 0xffffffff);
                device->SetRenderState(D3DRS_ZENABLE, c.zenable);
                device->SetRenderState(D3DRS_ZFUNC, c.zfunc);
                // Just in front is the next float nearer; just behind is past the margin the
                // reject leaves for rounding (4e-6), so that there it may drop the object.
                const float z = c.offset == InFront ? std::nextafter(kHeld, 0.0f)
                                : c.offset == At    ? kHeld
                                                    : kHeld + 1e-5f;
                quad(device.get(), 63.5f, 63.5f, 191.5f, 191.5f, z, 0xff000000 | kObject);
                device->EndScene();
                const std::string what = std::string(c.what) + " over " + fartherNames[farther] +
                                         ", " + std::to_string(threads) +
                                         (threads == 1 ? " thread" : " threads");
                for (const Pixel& p : heldPixels)
                    EXPECT_EQ(device.pixel(p.x, p.y), c.overHeld ? kObject : kClear)
                        << what << ": over the held depth at " << p.x << "," << p.y;
                for (const Pixel& p : fartherPixels[farther])
                    EXPECT_EQ(device.pixel(p.x, p.y), c.overFar ? kObject : kClear)
                        << what << ": over a farther depth at " << p.x << "," << p.y;
            }
        }
    }
}

// One draw's depth reject goes by its nearest point, wherever that is: a quad sloping from
// behind the held depth (its top, 0.6) to in front of it (its bottom, 0.4) draws its bottom.
TEST(DepthReject, an_object_in_front_only_at_its_nearest_corner_draws_there) {
    for (const int threads : {1, 4}) {
        device::Options options;
        options.threads = threads;
        options.threadsAsNeeded = false;
        HeadlessDevice device(640, 480, true, options);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000 | kClear, kHeld,
                      0);
        device->BeginScene();
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        for (int i = 0; i < 600; ++i) quad(device.get(), -50, -50, -40, -40, 0.1f, 0xffffffff);
        const std::uint32_t green = 0xff000000 | kObject;
        const ScreenVertex v[4] = {{63.5f, 63.5f, 0.6f, 1, green},
                                   {191.5f, 63.5f, 0.6f, 1, green},
                                   {63.5f, 191.5f, 0.4f, 1, green},
                                   {191.5f, 191.5f, 0.4f, 1, green}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
        device->EndScene();
        // Depth 0.6 - 0.2 (y - 63.5) / 128: 0.5 at row 127.5.
        for (const int x : {64, 128, 191}) {
            EXPECT_EQ(device.pixel(x, 100), kClear) << threads << " threads, behind, at x " << x;
            EXPECT_EQ(device.pixel(x, 150), kObject) << threads << " threads, in front, at x " << x;
            EXPECT_EQ(device.pixel(x, 191), kObject) << threads << " threads, nearest, at x " << x;
        }
    }
}

}  // namespace
}  // namespace quenlith::test
