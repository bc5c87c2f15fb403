// The font: measuring, drawing, depth and the face lookup.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/headless_device.h"

namespace quenlith::test {
namespace {

// Checks the font by what it leaves on a headless device: the returned height, the measured
// rectangle, the pixels and the depth. Tests take a font from bannerFont or create one directly,
// and release it while the device still lives. render clears to black, measures, then draws;
// snapshot copies the picture; inkOf crops that copy to the ink, so that glyphs from two fonts can
// be compared wherever they sit.
const char kFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック

// Pixels go in row by row, so (x, y) is at y * width + x, the index inkOf uses. They come without
// the alpha byte: a clear to 0xff282850 reads back as 0x282850.
std::vector<std::uint32_t> snapshot(const HeadlessDevice& device) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x) pixels.push_back(device.pixel(x, y));
    return pixels;
}

TEST(Font, calcrect_measures_without_drawing) {
    HeadlessDevice device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f, 0);
    ID3DXFont* font = bannerFont(device.get());
    ASSERT_NE(font, nullptr);
    const auto before = snapshot(device);
    // Only the corner (5, 7) is given: DT_CALCRECT must fill in the right and bottom and leave the
    // left and top alone.
    RECT rect = {5, 7, 0, 0};
    EXPECT_EQ(font->DrawTextA(nullptr, "Game Start !", -1, &rect, DT_CALCRECT, 0xFFFFFFFF), 60);
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.top, 7);
    EXPECT_EQ(rect.right, 5 + 12 * 30) << "twelve half-width cells of 30";
    EXPECT_EQ(rect.bottom, 7 + 60);
    EXPECT_EQ(snapshot(device), before);
    RECT counted = {0, 0, 0, 0};
    font->DrawTextA(nullptr, "Game Start !", 4, &counted, DT_CALCRECT, 0xFFFFFFFF);
    EXPECT_EQ(counted.right, 4 * 30) << "a count takes that many bytes";
    font->Release();
}

TEST(Font, text_draws_inside_its_rectangle_and_writes_depth_zero) {
    HeadlessDevice device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f, 0);
    ID3DXFont* font = bannerFont(device.get());
    ASSERT_NE(font, nullptr);
    // 360 by 60 is exactly the size measured for this text: twelve cells of 30, one line of 60.
    RECT rect = {140, 210, 500, 270};
    device->BeginScene();
    EXPECT_EQ(font->DrawTextA(nullptr, "Game Start !", -1, &rect, 0, 0xFFFFFFFF), 60);
    device->EndScene();
    int white = 0, outside = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool inside = x >= 140 && x < 500 && y >= 210 && y < 270;
            const std::uint32_t p = device.pixel(x, y);
            if (p == 0xffffff) ++white;
            if (!inside && p != 0x282850) ++outside;
            // Antialiased edge pixels count as text too: whatever differs from the clear colour
            // must hold depth 0, the rest the cleared 1.
            EXPECT_EQ(device.depth(x, y), p != 0x282850 ? 0.0f : 1.0f) << x << "," << y;
        }
    }
    EXPECT_GT(white, 1500) << "bold glyphs at 60 pixels are mostly solid";
    EXPECT_EQ(outside, 0);
    font->Release();
}

TEST(Font, unknown_face_still_gives_a_font) {
    HeadlessDevice device;
    ID3DXFont* font = bannerFont(device.get(), "No Such Face At All");
    ASSERT_NE(font, nullptr);
    RECT rect = {0, 0, 0, 0};
    EXPECT_EQ(font->DrawTextA(nullptr, "Game", -1, &rect, DT_CALCRECT, 0xFFFFFFFF), 60);
    EXPECT_GT(rect.right, 0);
    font->Release();
    ID3DXFont* none = nullptr;
    EXPECT_EQ(D3DXCreateFontA(nullptr, 60, 30, 1000, 1, FALSE, 128, 0, 4, 1, kFace, &none),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

// Draws one text at the top left and returns the pixels of its cell.
std::vector<std::uint32_t> render(ID3DXFont* font, HeadlessDevice& device, const char* text) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    RECT rect = {0, 0, 0, 0};
    // The empty rectangle is sized first, because the draw below clips to it and would show
    // nothing.
    font->DrawTextA(nullptr, text, -1, &rect, DT_CALCRECT, 0xFFFFFFFF);
    device->BeginScene();
    font->DrawTextA(nullptr, text, -1, &rect, 0, 0xFFFFFFFF);
    device->EndScene();
    // The whole picture is returned, so two texts compare equal only if their glyphs also stand in
    // the same places.
    return snapshot(device);
}

TEST(Font, japanese_names_render_the_same_from_shift_jis_and_utf8_and_have_glyphs) {
    HeadlessDevice device;
    ID3DXFont* font = bannerFont(device.get());
    ASSERT_NE(font, nullptr);
    const auto fromShiftJis =
        render(font, device, "\x83\x65\x83\x58\x83\x67\x83\x58\x83\x65\x81\x5B\x83\x57");
    // Both strings go through the same call with no word of their encoding, so the font must tell
    // it from the bytes.
    const auto fromUtf8 = render(font, device, "テストステージ");
    EXPECT_EQ(fromShiftJis, fromUtf8);
    // A character no Japanese face has draws the missing-glyph box; none of ours may.
    const auto missing = render(font, device, "\xF4\x8F\xBF\xBD");  // U+10FFFD
    for (const char* c : {"テ", "ス", "ト", "ー", "ジ", "面"})
        EXPECT_NE(render(font, device, c), missing) << c;
    font->Release();
}

// The ink of a text drawn white on black at the top left: its bounds, the pixels inside
// them, and the text's measured width.
struct Ink {
    // left and top are the first inked column and row, right and bottom one past the last, so
    // right - left is the width of the ink.
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<std::uint32_t> pixels;
    LONG width = 0;
};

Ink inkOf(ID3DXFont* font, HeadlessDevice& device, const char* text) {
    const auto pixels = render(font, device, text);
    Ink ink;
    // The bounds start inside out, so the first inked pixel sets all four. A text without ink
    // leaves left at the device width and right at 0, and the copy loop below then adds no pixels.
    ink.left = device.width(), ink.top = device.height();
    for (int y = 0; y < device.height(); ++y) {
        for (int x = 0; x < device.width(); ++x) {
            if (pixels[y * device.width() + x] == 0) continue;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x + 1);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x)
            ink.pixels.push_back(pixels[y * device.width() + x]);
    RECT rect = {0, 0, 0, 0};
    font->DrawTextA(nullptr, text, -1, &rect, DT_CALCRECT, 0xFFFFFFFF);
    ink.width = rect.right;
    return ink;
}

TEST(Font, characters_the_face_lacks_are_drawn_from_a_face_that_has_them) {
    HeadlessDevice device;
    // Bold, 56 pixels to the em in both directions, so that DejaVu Sans's own font is set to
    // the size that a fallback face takes in the Japanese one.
    const auto boldEm56 = [&](const char* face) {
        ID3DXFont* font = nullptr;
        // A negative height asks for the em size rather than the cell height, and width 0 for the
        // face's own proportions.
        D3DXCreateFontA(device.get(), -56, 0, 1000, 1, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                        ANTIALIASED_QUALITY, FIXED_PITCH | FF_DONTCARE, face, &font);
        return font;
    };
    ID3DXFont* gothic = boldEm56(kFace);
    ID3DXFont* dejaVu = boldEm56("DejaVu Sans");
    ASSERT_NE(gothic, nullptr);
    ASSERT_NE(dejaVu, nullptr);
    // A missing face still gives a font, so a null check cannot show that DejaVu Sans is absent; a
    // "W" drawn the same by both fonts can.
    ASSERT_TRUE(inkOf(dejaVu, device, "W").pixels != inkOf(gothic, device, "W").pixels)
        << "DejaVu Sans is not installed: this test needs the package fonts-dejavu-core";
    // IPAGothic has no Hebrew; among the installed faces DejaVu Sans is fontconfig's first
    // with it.
    const char kAlef[] = "\xD7\x90";  // U+05D0
    const Ink fallback = inkOf(gothic, device, kAlef);
    const Ink own = inkOf(dejaVu, device, kAlef);
    // Without this, two blank results would compare equal below and prove nothing.
    ASSERT_FALSE(own.pixels.empty());
    EXPECT_EQ(fallback.right - fallback.left, own.right - own.left);
    EXPECT_EQ(fallback.bottom - fallback.top, own.bottom - own.top);
    EXPECT_EQ(fallback.pixels, own.pixels)
        << "the glyph of DejaVu Sans Bold, not a missing-glyph box";
    EXPECT_EQ(fallback.width, own.width) << "the fallback glyph keeps its own advance";
    gothic->Release();
    dejaVu->Release();
}

}  // namespace
}  // namespace quenlith::test
