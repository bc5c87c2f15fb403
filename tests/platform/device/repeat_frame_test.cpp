// A frame that records exactly the last frame's work is not drawn again; anything that
// differs, a mesh's locked-and-changed vertices included, is.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device/helper_seam.h"
#include "device/inspect.h"
#include "support/headless_device.h"
#include "support/headless_program.h"
#include "window/headless.h"

namespace {

class Frames : public quenlith::platform::HeadlessObserver {
public:
    void onFrame(HWND, const quenlith::platform::PresentedFrame& frame) override {
        pictures.emplace_back(frame.pixels,
                              frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
    }
    std::vector<std::vector<std::uint32_t>> pictures;
};

// One box in front of the camera on a headless window, whose presented frames are kept.
struct BoxScene {
    Frames frames;
    quenlith::test::HeadlessDevice headless;
    IDirect3DDevice9* device;
    ID3DXMesh* box = nullptr;

    // One white directional light, shining along (x, y, z).
    void lightAlong(float x, float y, float z) const {
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        light.Direction = {x, y, z};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
    }

    explicit BoxScene(const quenlith::device::Options& options = quenlith::device::Options())
        : headless(640, 480, true, options, &frames), device(headless.get()) {
        D3DXMATRIX view, projection;
        D3DXVECTOR3 eye(0, 0, -100), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 4.0f / 3.0f, 1.0f, 1000.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        D3DXCreateBox(device, 20, 20, 20, &box, nullptr);
    }
    ~BoxScene() {
        if (box != nullptr) box->Release();
    }
    void frame() {
        quenlith::test::drawFrame(device, [this] { box->DrawSubset(0); });
    }
    std::uint32_t centre(std::size_t frame) const {
        return frames.pictures.at(frame)[240 * 640 + 320] & 0xFFFFFF;
    }
};

TEST(RepeatedFrames, changed_mesh_contents_are_drawn_again) {
    BoxScene scene;
    ASSERT_NE(scene.box, nullptr);
    scene.device->SetRenderState(D3DRS_LIGHTING, FALSE);  // white
    ID3DXMesh* box = scene.box;
    auto frame = [&] { scene.frame(); };
    Frames& frames = scene.frames;
    frame();
    frame();
    float* vertices = nullptr;
    box->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    for (DWORD i = 0; i < box->GetNumVertices(); ++i) vertices[6 * i] += 30.0f;  // move it right
    box->UnlockVertexBuffer();
    frame();
    frame();
    ASSERT_EQ(frames.pictures.size(), 4u);
    EXPECT_EQ(frames.pictures[0], frames.pictures[1]);
    EXPECT_NE(frames.pictures[1], frames.pictures[2]) << "the moved box is drawn";
    EXPECT_EQ(frames.pictures[2], frames.pictures[3]);
    EXPECT_EQ(frames.pictures[0][240 * 640 + 320] & 0xFFFFFF, 0xFFFFFFu)
        << "the box at the centre first";
    EXPECT_EQ(frames.pictures[2][240 * 640 + 320] & 0xFFFFFF, 0x282850u)
        << "then moved away from it";
}

// A frame is kept by the very geometry the last one drew: a mesh written frame after frame
// must have a fresh copy each time (the last frame still holds the one before), or the
// frame would repeat the last by its geometry and show the box where it was.
TEST(RepeatedFrames, a_mesh_changed_frame_after_frame_is_drawn_each_time) {
    BoxScene scene;
    ASSERT_NE(scene.box, nullptr);
    scene.device->SetRenderState(D3DRS_LIGHTING, FALSE);  // white
    scene.frame();
    for (int step = 1; step <= 3; ++step) {
        float* vertices = nullptr;
        ASSERT_EQ(scene.box->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices)), D3D_OK);
        for (DWORD i = 0; i < scene.box->GetNumVertices(); ++i) vertices[6 * i + 1] += 10.0f;
        scene.box->UnlockVertexBuffer();
        scene.frame();
    }
    ASSERT_EQ(scene.frames.pictures.size(), 4u);
    for (std::size_t f = 1; f < 4; ++f)
        EXPECT_NE(scene.frames.pictures[f - 1], scene.frames.pictures[f])
            << "frame " << f << " shows the box moved up again";
}

// A frame that does not clear draws over the last picture: the same work again gives new
// pixels (here a translucent quad darkens the picture further each frame), so it is drawn.
TEST(RepeatedFrames, a_frame_that_does_not_clear_is_drawn_again) {
    BoxScene scene;
    quenlith::test::enableOverBlend(scene.device);
    const quenlith::test::ScreenVertex quad[4] = {{0, 0, 0, 1, 0x80000000},
                                                  {640, 0, 0, 1, 0x80000000},
                                                  {0, 480, 0, 1, 0x80000000},
                                                  {640, 480, 0, 1, 0x80000000}};
    scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xffffffff, 1.0f, 0);
    for (int f = 0; f < 3; ++f) {
        quenlith::test::drawStrip(scene.device, quad, 2);
        scene.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    ASSERT_EQ(scene.frames.pictures.size(), 3u);
    const std::uint32_t expected[] = {0x7F7F7F, 0x3F3F3F, 0x1F1F1F};
    for (std::size_t f = 0; f < 3; ++f)
        EXPECT_EQ(scene.centre(f), expected[f]) << "frame " << f + 1;
}

// A draw shows the mesh as it was when drawn: changing it again later in the same frame
// (a second lock) must not move what was drawn before.
TEST(RepeatedFrames, a_mesh_changed_twice_in_a_frame_is_drawn_as_it_was_each_time) {
    BoxScene scene;
    ASSERT_NE(scene.box, nullptr);
    scene.device->SetRenderState(D3DRS_LIGHTING, FALSE);  // white
    auto move = [&](float dx) {
        float* vertices = nullptr;
        ASSERT_EQ(scene.box->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices)), D3D_OK);
        for (DWORD i = 0; i < scene.box->GetNumVertices(); ++i) vertices[6 * i] += dx;
        scene.box->UnlockVertexBuffer();
    };
    quenlith::test::drawFrame(scene.device, [&] {
        move(-30.0f);
        scene.box->DrawSubset(0);
        move(60.0f);
        scene.box->DrawSubset(0);
    });
    ASSERT_EQ(scene.frames.pictures.size(), 1u);
    // 30 units either side of the centre at this camera is 174 pixels.
    EXPECT_EQ(scene.frames.pictures[0][240 * 640 + 146] & 0xFFFFFF, 0xFFFFFFu)
        << "the box where it was first drawn";
    EXPECT_EQ(scene.frames.pictures[0][240 * 640 + 494] & 0xFFFFFF, 0xFFFFFFu)
        << "and where it was drawn again";
    EXPECT_EQ(scene.frames.pictures[0][240 * 640 + 320] & 0xFFFFFF, 0x282850u) << "nowhere between";
}

// A read-only lock promises no change: the mesh's next frame repeats the last and is kept. A
// writable lock may change anything, so the frame after it is drawn, changed or not.
TEST(RepeatedFrames, only_a_writable_lock_makes_a_mesh_drawn_again) {
    BoxScene scene;
    ASSERT_NE(scene.box, nullptr);
    scene.frame();
    scene.frame();
    for (const bool readOnly : {true, false}) {
        void* vertices = nullptr;
        const int before = quenlith::device::framesDrawnAtPresent();
        ASSERT_EQ(scene.box->LockVertexBuffer(readOnly ? D3DLOCK_READONLY : 0, &vertices), D3D_OK);
        scene.box->UnlockVertexBuffer();
        scene.frame();
        EXPECT_EQ(quenlith::device::framesDrawnAtPresent() - before, readOnly ? 0 : 1)
            << (readOnly ? "read-only" : "writable");
    }
}

// Two frames are "the same" only if the device state each draw saw is the same too, compared
// member by member (never the bytes of padding, which would make equal frames look
// different and cost a redraw, or the reverse). Here only the material changes.
TEST(RepeatedFrames, a_changed_material_alone_is_drawn_again) {
    BoxScene scene;
    ASSERT_NE(scene.box, nullptr);
    scene.lightAlong(0.0f, 0.0f, 1.0f);
    D3DMATERIAL9 red = {}, green = {};
    red.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    green.Diffuse = {0.0f, 1.0f, 0.0f, 1.0f};
    for (const D3DMATERIAL9* material : {&red, &red, &green, &green, &red}) {
        scene.device->SetMaterial(material);
        scene.frame();
    }
    const std::uint32_t expected[] = {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0xFF0000};
    for (std::size_t f = 0; f < 5; ++f)
        EXPECT_EQ(scene.centre(f), expected[f]) << "frame " << f + 1;
}

// 800 spheres are 144,000 triangles, more than one slice of prepared triangles holds on one
// thread, so each frame is recorded whole but drawn slice after slice; a kept frame must
// still be the whole picture, exactly as drawing every frame in full gives.
TEST(RepeatedFrames, a_frame_drawn_in_several_slices_is_kept_whole) {
    std::string stage = "StageName,Many\n";
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 40; ++column)
            stage += "Object,Sphere," + std::to_string(-34 + column * 7 / 4) + "," +
                     std::to_string(-25 + row * 13 / 5) + ",3\n";
    auto framesOf = [&](bool kept) {
        quenlith::device::Options options;
        options.threads = 1;
        options.repeatedFramesKept = kept;
        quenlith::test::HeadlessProgram program(options);
        program.writeStageFile(stage);
        program.keepFrames({66, 190});
        return program.run(190).frames;
    };
    const auto kept = framesOf(true), drawn = framesOf(false);
    for (int f : {66, 190}) {
        ASSERT_EQ(kept.count(f), 1u);
        EXPECT_TRUE(kept.at(f).pixels == drawn.at(f).pixels) << "frame " << f;
    }
}

// A frame is compared with the last one while it is recorded; wherever it stops repeating
// it (its first command, a moved box, a changed material, strip bytes, one draw more or
// one fewer, at the end or between, a read of the buffers midway), the picture must be the one
// drawing it in full gives, and only frames that repeat the last one whole are kept.
TEST(RepeatedFrames, a_frame_that_stops_repeating_anywhere_is_drawn_as_recorded) {
    struct Recipe {
        D3DCOLOR clear;
        std::vector<float> boxes;  // x of each box, drawn left to right
        bool redLast;              // the last box's material
        D3DCOLOR strip;            // a translucent quad over the left half, when not 0
        bool readMidway;           // the back buffer read after the first box
        bool kept;                 // repeats the frame before it whole
    };
    const D3DCOLOR grey = 0xff282850, blue = 0xff000080;
    const std::vector<Recipe> recipes = {
        {grey, {-30, 0, 30}, false, 0, false, false},
        {grey, {-30, 0, 30}, false, 0, false, true},
        {grey, {-30, 0, 30, 45}, false, 0, false, false},  // one more
        {grey, {-30, 0, 30}, false, 0, false, false},      // one fewer
        {grey, {-30, 10, 30}, false, 0, false, false},     // moved midway
        {grey, {-30, 10, 30}, false, 0, false, true},
        {grey, {-30, 10, 30}, true, 0, false, false},  // a material
        {grey, {-30, 10, 30}, true, 0x80ff0000, false, false},
        {grey, {-30, 10, 30}, true, 0x8000ff00, false, false},  // strip bytes
        {grey, {-30, 10, 30}, true, 0x8000ff00, false, true},
        {grey, {-30, 10, 30}, true, 0x8000ff00, true, false},  // read midway: not whole
        {grey, {-30, 10, 30}, true, 0x8000ff00, false, false},
        {blue, {-30, 10, 30}, true, 0x8000ff00, false, false},  // the very first command
        {blue, {-30, 10, 30}, true, 0x8000ff00, false, true},
        {blue, {-30, 45, 10, 30}, true, 0x8000ff00, false, false},  // one more between
    };
    auto run = [&](bool keep, std::vector<int>* drawn) {
        quenlith::device::Options options;
        options.repeatedFramesKept = keep;
        BoxScene scene(options);
        scene.lightAlong(0.3f, -0.4f, 1.0f);
        // The blend factors stay set throughout, so that the strip's frames differ in nothing else.
        quenlith::test::enableOverBlend(scene.device);
        scene.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        D3DMATERIAL9 white = {}, red = {};
        white.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        red.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
        for (const Recipe& r : recipes) {
            const int before = quenlith::device::framesDrawnAtPresent();
            scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, r.clear, 1.0f, 0);
            scene.device->BeginScene();
            for (std::size_t i = 0; i < r.boxes.size(); ++i) {
                scene.device->SetMaterial(r.redLast && i + 1 == r.boxes.size() ? &red : &white);
                D3DXMATRIX world;
                D3DXMatrixTranslation(&world, r.boxes[i], 0.0f, 0.0f);
                scene.device->SetTransform(D3DTS_WORLD, &world);
                scene.box->DrawSubset(0);
                if (r.readMidway && i == 0) {
                    EXPECT_NE(quenlith::device::backBuffer(scene.device), nullptr);
                }
            }
            scene.device->EndScene();
            if (r.strip != 0) {
                scene.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                const quenlith::test::ScreenVertex quad[4] = {{0, 0, 0, 1, r.strip},
                                                              {320, 0, 0, 1, r.strip},
                                                              {0, 480, 0, 1, r.strip},
                                                              {320, 480, 0, 1, r.strip}};
                quenlith::test::drawStrip(scene.device, quad, 2);
                scene.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            }
            scene.device->Present(nullptr, nullptr, nullptr, nullptr);
            drawn->push_back(quenlith::device::framesDrawnAtPresent() - before);
        }
        return scene.frames.pictures;
    };
    std::vector<int> drawnKept, drawnFull;
    const auto kept = run(true, &drawnKept), full = run(false, &drawnFull);
    ASSERT_EQ(kept.size(), recipes.size());
    ASSERT_EQ(full.size(), recipes.size());
    for (std::size_t f = 0; f < recipes.size(); ++f) {
        EXPECT_TRUE(kept[f] == full[f]) << "frame " << f + 1;
        EXPECT_EQ(drawnKept[f], recipes[f].kept ? 0 : 1) << "frame " << f + 1;
        // Each change shows, so a frame kept by mistake would show the frame before it.
        if (f > 0 && !recipes[f].readMidway && !recipes[f - 1].readMidway) {
            EXPECT_EQ(full[f] == full[f - 1], recipes[f].kept)
                << "frame " << f + 1 << " shows a change";
        }
    }
}

// Frames drawn by `draw(scene, n)` (everything but the Present) with the keep on and with it
// off: the pictures of both, and with the keep on whether each frame was drawn (1) or kept.
struct BothWays {
    std::vector<std::vector<std::uint32_t>> kept, full;
    std::vector<int> drawn;
};
BothWays bothWays(int frames, const std::function<void(BoxScene&)>& setUp,
                  const std::function<void(BoxScene&, int)>& draw) {
    BothWays out;
    for (const bool keep : {true, false}) {
        quenlith::device::Options options;
        options.repeatedFramesKept = keep;
        BoxScene scene(options);
        setUp(scene);
        for (int f = 0; f < frames; ++f) {
            const int before = quenlith::device::framesDrawnAtPresent();
            draw(scene, f);
            scene.device->Present(nullptr, nullptr, nullptr, nullptr);
            if (keep) out.drawn.push_back(quenlith::device::framesDrawnAtPresent() - before);
        }
        (keep ? out.kept : out.full) = scene.frames.pictures;
    }
    return out;
}

std::uint32_t at(const std::vector<std::uint32_t>& picture, int x, int y) {
    return picture.at(static_cast<std::size_t>(y) * 640 + x) & 0xFFFFFF;
}

void expectSamePictures(const BothWays& run) {
    ASSERT_EQ(run.kept.size(), run.full.size());
    for (std::size_t f = 0; f < run.kept.size(); ++f)
        EXPECT_TRUE(run.kept[f] == run.full[f]) << "frame " << f + 1 << " with the keep on";
}

// A frame is kept only when the frame it repeats began by clearing all of the target and all
// of the depth: one whose first clear leaves the top rows, or the depth, repeats its work
// exactly and still gives new pixels.
TEST(RepeatedFrames, a_first_clear_that_leaves_rows_or_depth_is_not_a_whole_clear) {
    // The top rows: a half-black quad over white darkens them each frame, 7F, 3F, 1F; below
    // them the clear each frame gives the same grey under it.
    const quenlith::test::ScreenVertex quad[4] = {{0, 0, 0, 1, 0x80000000},
                                                  {640, 0, 0, 1, 0x80000000},
                                                  {0, 480, 0, 1, 0x80000000},
                                                  {640, 480, 0, 1, 0x80000000}};
    const BothWays rows = bothWays(
        4,
        [](BoxScene& scene) {
            scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xffffffff, 1.0f,
                                0);
            quenlith::test::enableOverBlend(scene.device);
        },
        [&](BoxScene& scene, int) {
            const D3DRECT belowTop = {0, 8, 640, 480};
            scene.device->Clear(1, &belowTop, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff808080, 1.0f,
                                0);
            quenlith::test::drawStrip(scene.device, quad, 2);
        });
    expectSamePictures(rows);
    const std::uint32_t top[] = {0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F};
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(at(rows.full[f], 320, 7), top[f]) << "frame " << f + 1;
        EXPECT_EQ(at(rows.full[f], 320, 8), 0x404040u) << "frame " << f + 1;
        EXPECT_EQ(rows.drawn[f], 1) << "frame " << f + 1;
    }

    // The depth: the box, tested "less", passes over the depth its first frame found and
    // fails over the depth it wrote itself, which the next frame's clear leaves.
    const BothWays depth = bothWays(
        3, [](BoxScene& scene) { scene.device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS); },
        [](BoxScene& scene, int) {
            scene.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff282850, 1.0f, 0);
            scene.device->BeginScene();
            scene.box->DrawSubset(0);
            scene.device->EndScene();
        });
    expectSamePictures(depth);
    EXPECT_NE(at(depth.full[0], 320, 240), 0x282850u) << "the box, first";
    EXPECT_EQ(at(depth.full[1], 320, 240), 0x282850u) << "then behind its own depth";
    EXPECT_EQ(at(depth.full[2], 320, 240), 0x282850u);
    EXPECT_EQ(depth.drawn, (std::vector<int>{1, 1, 1}));
}

// A mesh drawn twice in a frame, each time under its own state, repeats the last frame only
// if each draw repeats the state the last frame's same draw had: the second draw of a frame
// under the first one's state is not the last frame's second draw under another.
TEST(RepeatedFrames, a_mesh_drawn_again_under_another_state_is_drawn_again) {
    D3DMATERIAL9 white = {}, red = {}, green = {};
    white.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    red.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    green.Diffuse = {0.0f, 1.0f, 0.0f, 1.0f};
    // The right-hand box's material, frame by frame; the left-hand one is always white. The
    // first frame holds one state for both draws, so the second's red is a state beyond the
    // end of its list.
    const D3DMATERIAL9* const second[] = {&white, &red, &green, &white, &red, &red, &white, &white};
    const BothWays run = bothWays(
        8, [](BoxScene& scene) { scene.lightAlong(0.0f, 0.0f, 1.0f); },
        [&](BoxScene& scene, int f) {
            scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f,
                                0);
            scene.device->BeginScene();
            for (const float x : {-30.0f, 30.0f}) {
                D3DXMATRIX world;
                D3DXMatrixTranslation(&world, x, 0.0f, 0.0f);
                scene.device->SetTransform(D3DTS_WORLD, &world);
                scene.device->SetMaterial(x < 0 ? &white : second[f]);
                scene.box->DrawSubset(0);
            }
            scene.device->EndScene();
        });
    expectSamePictures(run);
    const std::uint32_t expected[] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0xFFFFFF,
                                      0xFF0000, 0xFF0000, 0xFFFFFF, 0xFFFFFF};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(at(run.full[f], 146, 240), 0xFFFFFFu) << "frame " << f + 1;
        EXPECT_EQ(at(run.full[f], 494, 240), expected[f]) << "frame " << f + 1;
    }
    EXPECT_EQ(run.drawn, (std::vector<int>{1, 1, 1, 1, 1, 0, 1, 0}));
}

// Coverage masks (the font's glyphs) repeat only with the same bytes and the same colour: a
// mask of the same size in the same place whose bytes alone differ, or whose colour alone
// does, is drawn again. The glyphs of a fixed-pitch face keep their places from text to text.
TEST(RepeatedFrames, masks_that_change_only_in_bytes_or_only_in_colour_are_drawn_again) {
    std::vector<std::uint8_t> left(16 * 16, 0), right(16 * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) left[y * 16 + x] = right[y * 16 + 8 + x] = 255;
    struct Step {
        const std::vector<std::uint8_t>* mask;
        D3DCOLOR colour;
    };
    const Step steps[] = {{&left, 0xffffffff},  {&left, 0xffffffff},  {&right, 0xffffffff},
                          {&right, 0xffffffff}, {&right, 0xffff0000}, {&right, 0xffff0000}};
    const RECT everywhere = {0, 0, 640, 480};
    const BothWays masks = bothWays(
        6, [](BoxScene&) {},
        [&](BoxScene& scene, int f) {
            scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f,
                                0);
            scene.device->BeginScene();
            quenlith::device::recordCoverage(scene.device, 100, 100, steps[f].mask->data(), 16, 16,
                                             16, steps[f].colour, everywhere);
            scene.device->EndScene();
        });
    expectSamePictures(masks);
    const std::uint32_t leftHalf[] = {0xFFFFFF, 0xFFFFFF, 0x282850, 0x282850, 0x282850, 0x282850};
    const std::uint32_t rightHalf[] = {0x282850, 0x282850, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFF0000};
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(at(masks.full[f], 103, 108), leftHalf[f]) << "frame " << f + 1;
        EXPECT_EQ(at(masks.full[f], 112, 108), rightHalf[f]) << "frame " << f + 1;
    }
    EXPECT_EQ(masks.drawn, (std::vector<int>{1, 0, 1, 0, 1, 0}));

    // Through the font: in the banner's fixed-pitch face "N" has the very place and size of
    // "H" (here; a face with other metrics only makes the change bigger), so "HN" after "HH"
    // differs in its mask's bytes alone; then the same text in another colour.
    struct Text {
        const char* text;
        D3DCOLOR colour;
    };
    const Text texts[] = {{"HH", 0xffffffff}, {"HH", 0xffffffff}, {"HN", 0xffffffff},
                          {"HN", 0xffffffff}, {"HN", 0xff00ff00}, {"HN", 0xff00ff00}};
    ID3DXFont* font = nullptr;
    const BothWays text = bothWays(
        6,
        [&](BoxScene& scene) {
            if (font != nullptr) font->Release();
            font = quenlith::test::bannerFont(scene.device);
        },
        [&](BoxScene& scene, int f) {
            scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f,
                                0);
            scene.device->BeginScene();
            RECT where = {100, 100, 640, 480};
            if (font != nullptr)
                font->DrawTextA(nullptr, texts[f].text, -1, &where, 0, texts[f].colour);
            scene.device->EndScene();
        });
    if (font != nullptr) font->Release();
    ASSERT_EQ(text.full.size(), 6u);
    expectSamePictures(text);
    EXPECT_NE(text.full[1], text.full[2]) << "the other letter shows";
    EXPECT_NE(text.full[3], text.full[4]) << "the colour shows";
    EXPECT_EQ(text.drawn, (std::vector<int>{1, 0, 1, 0, 1, 0}));
}

// Each frame changes one thing from the one before, then repeats it: each change is drawn and
// each repeat kept, the pictures those of drawing every frame in full. The things: the depth
// compare (GREATER, ALWAYS), the depth test or writes off, a partial depth clear and its place,
// a scaled world, a point light (its ambient alone lights), and the view transform alone (the
// last two between two draws that share everything else).
TEST(RepeatedFrames, each_state_changed_alone_is_drawn_again_and_repeated_is_kept) {
    struct Recipe {
        DWORD middleFunc = D3DCMP_LESSEQUAL, middleZ = D3DZB_TRUE, leftWrite = TRUE;
        int clearLeft = 0;  // a depth clear to 1 through the wall over the right box, from here
        float upperScale = 1.0f;
        bool pointLight = false;
        float eyeX = 0.0f;
    };
    std::vector<Recipe> changes(1);
    auto next = [&](const std::function<void(Recipe&)>& change) {
        Recipe r = changes.back();
        change(r);
        changes.push_back(r);
    };
    next([](Recipe& r) { r.middleFunc = D3DCMP_GREATER; });
    next([](Recipe& r) { r.middleFunc = D3DCMP_ALWAYS; });
    next([](Recipe& r) { r.middleZ = D3DZB_FALSE; });
    next([](Recipe& r) { r.leftWrite = FALSE; });
    next([](Recipe& r) { r.clearLeft = 480; });
    next([](Recipe& r) { r.clearLeft = 500; });
    next([](Recipe& r) { r.upperScale = 1.5f; });
    next([](Recipe& r) { r.pointLight = true; });
    next([](Recipe& r) { r.eyeX = 5.0f; });
    std::vector<Recipe> recipes;  // each change, then once more
    for (const Recipe& r : changes) recipes.insert(recipes.end(), {r, r});

    auto strip = [](IDirect3DDevice9* device, float top, float bottom, float z, D3DCOLOR c) {
        const quenlith::test::ScreenVertex v[4] = {
            {0, top, z, 1, c}, {640, top, z, 1, c}, {0, bottom, z, 1, c}, {640, bottom, z, 1, c}};
        quenlith::test::drawStrip(device, v, 2);
    };
    const BothWays run = bothWays(
        static_cast<int>(recipes.size()),
        [](BoxScene& scene) {
            scene.lightAlong(0.3f, -0.4f, 1.0f);
            D3DMATERIAL9 material = {};
            material.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
            material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
            scene.device->SetMaterial(&material);
        },
        [&](BoxScene& scene, int f) {
            const Recipe& r = recipes[f];
            IDirect3DDevice9* device = scene.device;
            // Every frame starts from the same state (no point light, the eye straight on), so
            // that the recipe's own changes, made after the first draw, reach the device only
            // as changes from the draw before.
            D3DLIGHT9 point = {};
            point.Type = D3DLIGHT_POINT;
            point.Ambient = {0.3f, 0.0f, 0.0f, 0.0f};
            point.Position = {0.0f, 0.0f, -50.0f};
            point.Range = 1000.0f;
            device->SetLight(1, &point);
            device->LightEnable(1, FALSE);
            auto look = [&](float x) {
                D3DXMATRIX view;
                D3DXVECTOR3 eye(x, 0, -100), lookAt(x, 0, 0), up(0, 1, 0);
                device->SetTransform(D3DTS_VIEW, D3DXMatrixLookAtLH(&view, &eye, &lookAt, &up));
            };
            look(0.0f);
            D3DXMATRIX identity;
            device->SetTransform(D3DTS_WORLD, D3DXMatrixIdentity(&identity));
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f, 0);
            // A wall across the middle rows at depth 0.5, before the boxes (at about 0.99).
            device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            strip(device, 220, 260, 0.5f, 0xff0000ff);
            if (r.clearLeft > 0) {
                const D3DRECT hole = {r.clearLeft, 225, r.clearLeft + 30, 255};
                device->Clear(1, &hole, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            }
            device->BeginScene();
            // Left, middle and right; then one above the right one under the right one's state
            // but for its world transform (scaled, in one step) and the point light, and one
            // above the left one under that state but for its world transform and the view:
            // those reach them alone, as changes from the draw before.
            for (int b = 0; b < 5; ++b) {
                const float x[] = {-30, 0, 30, 30, -30}, y[] = {0, 0, 0, 25, 25};
                D3DXMATRIX world;
                D3DXMatrixTranslation(&world, x[b], y[b], 0.0f);
                if (b == 3) world._11 = world._22 = world._33 = r.upperScale;
                device->SetTransform(D3DTS_WORLD, &world);
                if (b == 3) device->LightEnable(1, r.pointLight ? TRUE : FALSE);
                if (b == 4) look(r.eyeX);
                device->SetRenderState(D3DRS_ZFUNC,
                                       b == 1 ? r.middleFunc : DWORD{D3DCMP_LESSEQUAL});
                device->SetRenderState(D3DRS_ZENABLE, b == 1 ? r.middleZ : DWORD{D3DZB_TRUE});
                device->SetRenderState(D3DRS_ZWRITEENABLE, b == 0 ? r.leftWrite : DWORD{TRUE});
                scene.box->DrawSubset(0);
            }
            device->EndScene();
            device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
            device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            // Behind the boxes, over their tops: it shows wherever a box wrote no depth.
            device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            strip(device, 140, 200, 0.995f, 0xffffff00);
        });
    expectSamePictures(run);
    ASSERT_EQ(run.drawn.size(), recipes.size());
    for (std::size_t f = 0; f < recipes.size(); ++f) {
        EXPECT_EQ(run.drawn[f], f % 2 == 0 ? 1 : 0) << "frame " << f + 1;
        if (f > 0) {
            EXPECT_EQ(run.full[f] == run.full[f - 1], f % 2 == 1)
                << "frame " << f + 1 << " shows its change";
        }
    }
}

// A draw that shared the state of the draw before it repeats only a draw that shared it too.
// In the first frame a red box and a red sphere through it share one state; in the second the
// box is white with nothing changed since the white draw before it, and the sphere red again:
// the same meshes, worlds and states in order, but the box no longer has the sphere's state,
// so the frame is drawn (the box's corners stand out of the sphere).
TEST(RepeatedFrames, a_draw_repeats_one_that_shared_the_state_before_it_only_by_sharing_it) {
    D3DMATERIAL9 white = {}, red = {};
    white.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    red.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    ID3DXMesh* sphere = nullptr;
    const bool boxRed[] = {true, false, false, true, true};
    const BothWays run = bothWays(
        5,
        [&](BoxScene& scene) {
            scene.lightAlong(0.3f, -0.4f, 1.0f);
            if (sphere != nullptr) sphere->Release();
            D3DXCreateSphere(scene.device, 13.0f, 16, 8, &sphere, nullptr);
        },
        [&](BoxScene& scene, int f) {
            scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f,
                                0);
            scene.device->BeginScene();
            D3DXMATRIX world;
            scene.device->SetMaterial(&white);
            D3DXMatrixTranslation(&world, -30.0f, 0.0f, 0.0f);
            scene.device->SetTransform(D3DTS_WORLD, &world);
            scene.box->DrawSubset(0);
            D3DXMatrixTranslation(&world, 30.0f, 0.0f, 0.0f);
            scene.device->SetTransform(D3DTS_WORLD, &world);
            scene.device->SetMaterial(boxRed[f] ? &red : &white);
            scene.box->DrawSubset(0);
            scene.device->SetMaterial(&red);
            sphere->DrawSubset(0);
            scene.device->EndScene();
        });
    if (sphere != nullptr) sphere->Release();
    expectSamePictures(run);
    ASSERT_EQ(run.full.size(), 5u);
    EXPECT_FALSE(run.full[1] == run.full[0]) << "the white box shows";
    EXPECT_EQ(run.drawn, (std::vector<int>{1, 1, 0, 1, 0}));
}

// A draw after the first, with nothing changed but its world, repeats the last frame's only
// with the very same geometry: another mesh in its place (a sphere for the box), or the same
// mesh after a writable lock, is drawn again, and kept once it repeats.
TEST(RepeatedFrames, another_geometry_in_a_later_draw_is_drawn_again) {
    enum Second { Box, Sphere, LockedBox };
    const Second second[] = {Box, Sphere, Sphere, Box, LockedBox, Box};
    ID3DXMesh* sphere = nullptr;
    ID3DXMesh* box = nullptr;
    const BothWays run = bothWays(
        6,
        [&](BoxScene& scene) {
            scene.lightAlong(0.3f, -0.4f, 1.0f);
            for (ID3DXMesh* mesh : {sphere, box})
                if (mesh != nullptr) mesh->Release();
            D3DXCreateSphere(scene.device, 12.0f, 16, 8, &sphere, nullptr);
            D3DXCreateBox(scene.device, 20, 20, 20, &box, nullptr);
        },
        [&](BoxScene& scene, int f) {
            if (second[f] == LockedBox) {
                void* vertices = nullptr;
                box->LockVertexBuffer(0, &vertices);
                box->UnlockVertexBuffer();
            }
            scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f,
                                0);
            scene.device->BeginScene();
            for (const float x : {-30.0f, 30.0f}) {
                D3DXMATRIX world;
                D3DXMatrixTranslation(&world, x, 0.0f, 0.0f);
                scene.device->SetTransform(D3DTS_WORLD, &world);
                (x < 0 ? scene.box : second[f] == Sphere ? sphere : box)->DrawSubset(0);
            }
            scene.device->EndScene();
        });
    for (ID3DXMesh* mesh : {sphere, box})
        if (mesh != nullptr) mesh->Release();
    expectSamePictures(run);
    ASSERT_EQ(run.full.size(), 6u);
    EXPECT_FALSE(run.full[1] == run.full[0]) << "the sphere shows";
    EXPECT_EQ(run.drawn, (std::vector<int>{1, 1, 0, 1, 1, 0}));
}

// A later draw's world, frame by frame: scaled, then the same translation alone, then moved
// in depth alone. Each change is drawn and each repeat kept, whatever the world (a repeat is
// settled by the translation alone only where the rest of the world is the identity's).
TEST(RepeatedFrames, a_later_draw_whose_world_loses_its_scale_or_moves_in_depth_is_drawn) {
    enum World { Scaled, Plain, Deeper };
    const World second[] = {Scaled, Plain, Plain, Deeper, Deeper, Scaled, Scaled};
    const BothWays run = bothWays(
        7, [](BoxScene& scene) { scene.lightAlong(0.3f, -0.4f, 1.0f); },
        [&](BoxScene& scene, int f) {
            scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f,
                                0);
            scene.device->BeginScene();
            for (const float x : {-30.0f, 30.0f}) {
                D3DXMATRIX world;
                D3DXMatrixTranslation(&world, x, 0.0f, x > 0 && second[f] == Deeper ? 40.0f : 5.0f);
                if (x > 0 && second[f] == Scaled) world._11 = world._22 = world._33 = 1.5f;
                scene.device->SetTransform(D3DTS_WORLD, &world);
                scene.box->DrawSubset(0);
            }
            scene.device->EndScene();
        });
    expectSamePictures(run);
    ASSERT_EQ(run.full.size(), 7u);
    EXPECT_FALSE(run.full[1] == run.full[0]) << "the scale shows";
    EXPECT_FALSE(run.full[3] == run.full[2]) << "the depth shows";
    EXPECT_EQ(run.drawn, (std::vector<int>{1, 1, 0, 1, 0, 1, 0}));
}

// A draw outside a scene is refused even where it would repeat the last frame's next draw,
// and so the frame, one draw short, is drawn again.
TEST(RepeatedFrames, a_repeating_draw_outside_a_scene_is_refused) {
    BoxScene scene;
    ASSERT_NE(scene.box, nullptr);
    scene.lightAlong(0.0f, 0.0f, 1.0f);
    std::vector<HRESULT> second;
    std::vector<int> drawn;
    for (const bool inScene : {true, true, false}) {
        const int before = quenlith::device::framesDrawnAtPresent();
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f, 0);
        scene.device->BeginScene();
        for (const float x : {-30.0f, 30.0f}) {
            D3DXMATRIX world;
            D3DXMatrixTranslation(&world, x, 0.0f, 0.0f);
            scene.device->SetTransform(D3DTS_WORLD, &world);
            if (x > 0 && !inScene) scene.device->EndScene();
            const HRESULT result = scene.box->DrawSubset(0);
            if (x > 0) second.push_back(result);
        }
        if (inScene) scene.device->EndScene();
        scene.device->Present(nullptr, nullptr, nullptr, nullptr);
        drawn.push_back(quenlith::device::framesDrawnAtPresent() - before);
    }
    EXPECT_EQ(second, (std::vector<HRESULT>{D3D_OK, D3D_OK, D3DERR_INVALIDCALL}));
    EXPECT_EQ(drawn, (std::vector<int>{1, 0, 1}));
    ASSERT_EQ(scene.frames.pictures.size(), 3u);
    EXPECT_EQ(scene.frames.pictures[2][240 * 640 + 494] & 0xFFFFFF, 0x282850u) << "no right box";
}

// At rest in play a big stage's frames repeat: they are kept, not drawn, whatever their size.
TEST(RepeatedFrames, a_big_stage_at_rest_draws_nothing) {
    std::string stage = "StageName,Many\n";
    for (int i = 0; i < 1500; ++i)
        stage += "Object,Sphere," + std::to_string(i % 60 - 30) + "," +
                 std::to_string(i / 60 - 12) + ",2\n";
    quenlith::test::HeadlessProgram program;
    program.writeStageFile(stage);
    int drawnAt200 = 0, drawnAt230 = 0;
    program.onFrame([&](HWND, int frame, const quenlith::test::Picture&) {
        if (frame == 200) drawnAt200 = quenlith::device::framesDrawnAtPresent();
        if (frame == 230) drawnAt230 = quenlith::device::framesDrawnAtPresent();
    });
    program.run(230);
    EXPECT_GT(drawnAt200, 0);
    EXPECT_EQ(drawnAt230, drawnAt200) << "frames 201 to 230 repeat frame 200";
}

}  // namespace

// The last frame drew both boxes with one state (only the world moved); this frame turns the
// second one red, a state the last frame never recorded. The comparison runs past the last
// frame's states there, and must find nothing rather than read beyond them (a sanitizer
// build sees such a read): the frame is drawn, red, and kept only once it repeats.
TEST(RepeatedFrames, a_draw_whose_state_the_last_frame_lacks_is_drawn) {
    BoxScene scene;
    ASSERT_NE(scene.box, nullptr);
    scene.lightAlong(0.0f, 0.0f, 1.0f);
    D3DMATERIAL9 white = {}, red = {};
    white.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    red.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    std::vector<int> drawn;
    for (const D3DMATERIAL9* second : {&white, &red, &red}) {
        const int before = quenlith::device::framesDrawnAtPresent();
        quenlith::test::drawFrame(scene.device, [&] {
            for (const float x : {-30.0f, 30.0f}) {
                scene.device->SetMaterial(x < 0 ? &white : second);
                D3DXMATRIX world;
                D3DXMatrixTranslation(&world, x, 0.0f, 0.0f);
                scene.device->SetTransform(D3DTS_WORLD, &world);
                scene.box->DrawSubset(0);
            }
        });
        drawn.push_back(quenlith::device::framesDrawnAtPresent() - before);
    }
    EXPECT_EQ(drawn, (std::vector<int>{1, 1, 0}));
    ASSERT_EQ(scene.frames.pictures.size(), 3u);
    // 30 units either side of the centre at this camera is 174 pixels.
    const std::uint32_t expected[] = {0xFFFFFF, 0xFF0000, 0xFF0000};
    for (std::size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(scene.frames.pictures[f][240 * 640 + 146] & 0xFFFFFF, 0xFFFFFFu) << f + 1;
        EXPECT_EQ(scene.frames.pictures[f][240 * 640 + 494] & 0xFFFFFF, expected[f]) << f + 1;
    }
}

// The keep is an option of each device: one that keeps frames and one that draws every frame
// live side by side, each by its own.
TEST(RepeatedFrames, each_device_keeps_frames_by_its_own_options) {
    BoxScene kept;
    quenlith::device::Options drawAll;
    drawAll.repeatedFramesKept = false;
    IDirect3D9* direct3d = quenlith::device::createDirect3D(drawAll);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    IDirect3DDevice9* drawn = nullptr;
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, kept.headless.window(),
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &drawn),
              D3D_OK);
    std::vector<int> draws;
    for (int f = 0; f < 2; ++f) {
        for (IDirect3DDevice9* device : {kept.device, drawn}) {
            const int before = quenlith::device::framesDrawnAtPresent();
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f, 0);
            device->Present(nullptr, nullptr, nullptr, nullptr);
            draws.push_back(quenlith::device::framesDrawnAtPresent() - before);
        }
    }
    EXPECT_EQ(draws, (std::vector<int>{1, 1, 0, 1})) << "kept, drawn, kept, drawn";
    drawn->Release();
    direct3d->Release();
}

// Text takes its depth states from the state it is drawn with, as a draw does: a frame whose
// only change is the depth compare of its text is drawn again, and kept once it repeats.
TEST(RepeatedFrames, text_drawn_with_another_depth_compare_is_drawn_again) {
    BoxScene scene;
    ID3DXFont* font = quenlith::test::bannerFont(scene.device);
    ASSERT_NE(font, nullptr);
    std::vector<int> drawn;
    for (const DWORD compare : {D3DCMP_LESSEQUAL, D3DCMP_NEVER, D3DCMP_NEVER, D3DCMP_LESSEQUAL}) {
        scene.device->SetRenderState(D3DRS_ZFUNC, compare);
        const int before = quenlith::device::framesDrawnAtPresent();
        quenlith::test::drawFrame(scene.device, [&] {
            RECT rect = {100, 100, 640, 480};
            font->DrawTextA(nullptr, "W", -1, &rect, 0, 0xFFFFFFFF);
        });
        drawn.push_back(quenlith::device::framesDrawnAtPresent() - before);
    }
    font->Release();
    EXPECT_EQ(drawn, (std::vector<int>{1, 1, 0, 1}));
    ASSERT_EQ(scene.frames.pictures.size(), 4u);
    const bool inked[] = {true, false, false, true};  // a compare of NEVER draws nothing
    for (std::size_t f = 0; f < 4; ++f) {
        int ink = 0;
        for (const std::uint32_t p : scene.frames.pictures[f]) ink += (p & 0xFFFFFF) != 0x282850;
        EXPECT_EQ(ink > 100, inked[f]) << "frame " << f + 1 << ": " << ink << " pixels of ink";
    }
}
