// The inspection plane: for each pixel, the index among the frame's recorded calls of the draw
// that last wrote it, read after a Present.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "device/inspect.h"
#include "support/headless_device.h"
#include "support/stage_rig.h"

namespace quenlith::test {
namespace {

constexpr std::uint32_t kNone = device::kNoDraw;

void clear(HeadlessDevice& device) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f, 0);
}

void present(HeadlessDevice& device) {
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

std::uint32_t owner(HeadlessDevice& device, int x, int y) {
    return device::drawPlane(device.get())[y * device.width() + x];
}

// How many pixels each draw owns.
std::map<std::uint32_t, int> owned(HeadlessDevice& device) {
    std::map<std::uint32_t, int> n;
    const std::uint32_t* plane = device::drawPlane(device.get());
    for (int i = 0; i < device.width() * device.height(); ++i) ++n[plane[i]];
    return n;
}

TEST(DrawPlane, is_off_unless_turned_on_for_a_device) {
    HeadlessDevice device(64, 64), other(64, 64);
    EXPECT_EQ(device::drawPlane(device.get()), nullptr);
    device::setDrawPlaneKept(device.get(), true);
    EXPECT_NE(device::drawPlane(device.get()), nullptr);
    EXPECT_EQ(device::drawPlane(other.get()), nullptr);
    device::setDrawPlaneKept(device.get(), false);
    EXPECT_EQ(device::drawPlane(device.get()), nullptr);
    // Taken over, both planes leave the device, which keeps none.
    device::setDrawPlaneKept(device.get(), true);
    const device::InspectionPlanes planes = device::takeInspectionPlanes(device.get());
    EXPECT_EQ(planes.draws.size(), 64u * 64u);
    EXPECT_EQ(planes.sameAs.size(), 64u * 64u);
    EXPECT_EQ(device::drawPlane(device.get()), nullptr);
    EXPECT_EQ(device::sameColourPlane(device.get()), nullptr);
    EXPECT_TRUE(device::takeInspectionPlanes(other.get()).draws.empty());
}

// Calls 0 (the clear), 1 and 2: of two overlapping quads the nearer owns the overlap,
// whichever comes first; each owns the rest of itself; the clear leaves no owner.
TEST(DrawPlane, the_nearer_of_two_overlapping_objects_owns_the_overlap) {
    for (const bool nearFirst : {true, false}) {
        HeadlessDevice device(64, 64);
        device::setDrawPlaneKept(device.get(), true);
        clear(device);
        auto nearQuad = [&] { drawQuad(device, 10, 10, 40, 40, 0.25f, 0xffff0000); };
        auto farQuad = [&] { drawQuad(device, 25, 25, 55, 55, 0.75f, 0xff00ff00); };
        device->BeginScene();
        if (nearFirst) {
            nearQuad(), farQuad();
        } else {
            farQuad(), nearQuad();
        }
        device->EndScene();
        present(device);
        const std::uint32_t nearDraw = nearFirst ? 1 : 2, farDraw = nearFirst ? 2 : 1;
        EXPECT_EQ(owner(device, 30, 30), nearDraw) << "overlap, near first " << nearFirst;
        EXPECT_EQ(owner(device, 15, 15), nearDraw);
        EXPECT_EQ(owner(device, 50, 50), farDraw);
        EXPECT_EQ(owner(device, 5, 60), kNone);
        const std::map<std::uint32_t, int> n = owned(device);
        EXPECT_EQ(n.at(nearDraw), 30 * 30);
        EXPECT_EQ(n.at(farDraw), 30 * 30 - 15 * 15);
        EXPECT_EQ(n.at(kNone), 64 * 64 - 30 * 30 * 2 + 15 * 15);
    }
}

// A quad wholly behind another draws no pixel and owns none, big (skipped by the depth
// tiles) or small (failing pixel by pixel); a see-through quad in front owns what it covers,
// though the pixels show the quad behind through it.
TEST(DrawPlane, a_hidden_draw_owns_nothing_and_a_blended_one_owns_what_it_covers) {
    HeadlessDevice device(64, 64);
    device::setDrawPlaneKept(device.get(), true);
    clear(device);
    device->BeginScene();
    drawQuad(device, 0, 0, 64, 64, 0.25f, 0xffff0000);   // 1
    drawQuad(device, 8, 8, 56, 56, 0.5f, 0xff00ff00);    // 2: hidden, big
    drawQuad(device, 30, 30, 33, 33, 0.5f, 0xff00ff00);  // 3: hidden, small
    enableOverBlend(device.get());
    drawQuad(device, 16, 16, 24, 48, 0.1f, 0x400000ff);  // 4: blended
    drawQuad(device, 40, 16, 48, 48, 0.1f, 0x000000ff);  // 5: blended, wholly see-through
    device->EndScene();
    present(device);
    const std::map<std::uint32_t, int> n = owned(device);
    EXPECT_EQ(n.count(2), 0u);
    EXPECT_EQ(n.count(3), 0u);
    EXPECT_EQ(n.at(4), 8 * 32);
    EXPECT_EQ(n.at(5), 8 * 32);
    EXPECT_EQ(n.at(1), 64 * 64 - 2 * 8 * 32);
    EXPECT_EQ(device.pixel(44, 20), 0xff0000u) << "the see-through quad shows what is behind";
}

// Beside each pixel's owner, the draw that gives it the owner's colour: the quad of the
// same colour under a nearer one or one at the very same depth, or one a hair behind it drawn
// after it (as faces in one plane lose by rounding), not one far behind; none of another
// colour, nor the clear, even under a quad of its colour; the quad under a wholly see-through
// one, which owns what it covers; none at the clear's pixels.
TEST(DrawPlane, says_where_the_owner_wrote_the_colour_already_there) {
    HeadlessDevice device(64, 64);
    device::setDrawPlaneKept(device.get(), true);
    clear(device);
    device->BeginScene();
    drawQuad(device, 0, 0, 32, 32, 0.5f, 0xffff0000);      // 1
    drawQuad(device, 8, 8, 16, 16, 0.25f, 0xffff0000);     // 2: nearer, same colour
    drawQuad(device, 16, 8, 24, 16, 0.5f, 0xffff0000);     // 3: the same depth, same colour
    drawQuad(device, 8, 16, 16, 24, 0.25f, 0xff00ff00);    // 4: nearer, another colour
    drawQuad(device, 0, 32, 8, 40, 0.25f, 0xffff0000);     // 5: over the clear
    drawQuad(device, 0, 32, 16, 40, 0.2501f, 0xffff0000);  // 6: a hair behind 5, its colour
    drawQuad(device, 0, 48, 8, 56, 0.25f, 0xffff0000);     // 7: over the clear
    drawQuad(device, 0, 48, 16, 56, 0.2501f, 0xff00ff00);  // 8: as near, another colour
    drawQuad(device, 16, 48, 24, 56, 0.25f, 0xffff0000);   // 9: over the clear
    drawQuad(device, 16, 48, 32, 56, 0.5f, 0xffff0000);    // 10: far behind 9, its colour
    enableOverBlend(device.get());
    drawQuad(device, 16, 16, 24, 24, 0.1f, 0x000000ff);  // 11: wholly see-through
    drawQuad(device, 40, 40, 48, 48, 0.1f, 0x800000ff);  // 12: see-through, over the clear
    drawQuad(device, 56, 0, 64, 8, 0.5f, 0xff282850);    // 13: the clear's colour, over it
    device->EndScene();
    present(device);
    const std::uint32_t* same = device::sameColourPlane(device.get());
    ASSERT_NE(same, nullptr);
    const struct {
        int x, y;
        std::uint32_t owner, same;
    } cases[] = {{4, 4, 1, kNone},   {12, 12, 2, 1},         {20, 12, 3, 1},    {12, 20, 4, kNone},
                 {4, 36, 5, 6},      {12, 36, 6, kNone},     {4, 52, 7, kNone}, {12, 52, 8, kNone},
                 {20, 52, 9, kNone}, {28, 52, 10, kNone},    {20, 20, 11, 1},   {44, 44, 12, kNone},
                 {60, 4, 13, kNone}, {60, 12, kNone, kNone}, {28, 28, 1, kNone}};
    for (const auto& c : cases) {
        EXPECT_EQ(owner(device, c.x, c.y), c.owner) << c.x << "," << c.y;
        EXPECT_EQ(same[c.y * device.width() + c.x], c.same) << c.x << "," << c.y;
    }
    device::setDrawPlaneKept(device.get(), false);
    EXPECT_EQ(device::sameColourPlane(device.get()), nullptr);
}

// A clear owns nothing, but only a clear of colour takes the pixels from their owners: after
// a clear of depth alone (2) the quad (1) still owns what it drew, which a clear rectangle of
// colour (3) then takes back where it reaches.
TEST(DrawPlane, a_clear_of_depth_alone_leaves_each_pixel_its_owner) {
    HeadlessDevice device(64, 64);
    device::setDrawPlaneKept(device.get(), true);
    clear(device);
    device->BeginScene();
    drawQuad(device, 8, 8, 40, 40, 0.5f, 0xffff0000);
    device->EndScene();
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    const D3DRECT corner = {0, 0, 16, 16};
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
    present(device);
    const std::map<std::uint32_t, int> n = owned(device);
    EXPECT_EQ(n.count(2), 0u);
    EXPECT_EQ(n.count(3), 0u);
    EXPECT_EQ(n.at(1), 32 * 32 - 8 * 8);
    EXPECT_EQ(owner(device, 20, 20), 1u);
    EXPECT_EQ(owner(device, 10, 10), kNone);
}

// Glyph coverage writes its pixels too: every pixel the text changed is the text's.
TEST(DrawPlane, text_owns_the_pixels_it_inks) {
    HeadlessDevice device(320, 80);
    ID3DXFont* font = bannerFont(device.get());
    ASSERT_NE(font, nullptr);
    device::setDrawPlaneKept(device.get(), true);
    clear(device);
    device->BeginScene();
    RECT box = {0, 0, 320, 80};
    font->DrawTextA(nullptr, "Go!", -1, &box, 0, 0xffffffff);
    device->EndScene();
    present(device);
    int inked = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (device.pixel(x, y) == 0x282850u) continue;
            ++inked;
            ASSERT_NE(owner(device, x, y), kNone) << x << "," << y;
            ASSERT_NE(owner(device, x, y), 0u) << x << "," << y;
        }
    }
    EXPECT_GT(inked, 100);
    font->Release();
}

// Counted from 0 after each Present; a frame drawn in parts (here, read midway) numbers on.
TEST(DrawPlane, draws_are_numbered_within_their_frame) {
    HeadlessDevice device(64, 64);
    device::setDrawPlaneKept(device.get(), true);
    clear(device);
    device->BeginScene();
    drawQuad(device, 0, 0, 32, 64, 0.5f, 0xffff0000);  // 1
    device->EndScene();
    EXPECT_EQ(device.pixel(10, 10), 0xff0000u);  // draws what is recorded so far
    device->BeginScene();
    drawQuad(device, 32, 0, 64, 64, 0.5f, 0xff00ff00);  // 2
    device->EndScene();
    present(device);
    EXPECT_EQ(owner(device, 10, 10), 1u);
    EXPECT_EQ(owner(device, 40, 10), 2u);
    clear(device);
    device->BeginScene();
    drawQuad(device, 32, 0, 64, 64, 0.5f, 0xff00ff00);  // 1 of the next frame
    device->EndScene();
    present(device);
    EXPECT_EQ(owner(device, 10, 10), kNone);
    EXPECT_EQ(owner(device, 40, 10), 1u);
}

// A frame that repeats the last one keeps its pixels undrawn; the plane turned on between
// the two must still be filled, so that frame is drawn.
TEST(DrawPlane, turned_on_between_repeating_frames_it_fills_at_the_next_present) {
    HeadlessDevice device(64, 64);
    auto frame = [&] {
        clear(device);
        device->BeginScene();
        drawQuad(device, 0, 0, 32, 64, 0.5f, 0xffff0000);
        device->EndScene();
        present(device);
    };
    frame();
    device::setDrawPlaneKept(device.get(), true);
    frame();
    EXPECT_EQ(owner(device, 10, 10), 1u);
    EXPECT_EQ(owner(device, 40, 10), kNone);
}

// A stage drawn with the plane kept and without: the same bytes, colour and depth.
TEST(DrawPlane, kept_it_changes_no_pixel) {
    auto drawn = [](bool kept) {
        StageRig rig;
        rig.loadFile(QUENLITH_SOURCE_DIR "/data/stage02.dat");
        if (kept) device::setDrawPlaneKept(rig.device.get(), true);
        rig.frame();
        rig.frame();
        const std::uint32_t* color = device::backBuffer(rig.device.get());
        const float* depth = device::depthBuffer(rig.device.get());
        std::vector<std::uint32_t> bytes(color, color + 640 * 480);
        for (int i = 0; i < 640 * 480; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, depth + i, sizeof(bits));
            bytes.push_back(bits);
        }
        if (kept) {
            const std::map<std::uint32_t, int> n = owned(rig.device);
            EXPECT_GE(n.size(), 3u) << "the clear's pixels and at least two objects'";
        }
        return bytes;
    };
    EXPECT_TRUE(drawn(false) == drawn(true));
}

}  // namespace
}  // namespace quenlith::test
