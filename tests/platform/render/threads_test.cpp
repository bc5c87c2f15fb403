// The device's worker threads change nothing in the picture.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "device/inspect.h"
#include "render/renderer.h"
#include "support/headless_device.h"
#include "support/headless_program.h"
#include "support/stage_rig.h"

namespace quenlith::test {
namespace {

std::string crowdedStage() {
    std::string stage = "StageName,Crowd\n";
    for (int i = 0; i < 400; ++i) {
        const int x = -150 + (i % 20) * 15, y = -110 + (i / 20) * 11;
        stage += i % 2 ? "Object,Box," + std::to_string(x) + "," + std::to_string(y) + ",20,30,40\n"
                       : "Object,Sphere," + std::to_string(x) + "," + std::to_string(y) + ",12\n";
    }
    return stage;
}

TEST(DeviceThreads, any_number_of_workers_gives_the_same_bytes) {
    const int counts[] = {1, 2, 3, 7, 16};
    std::map<int, Picture> byThreads[5];
    for (int k = 0; k < 5; ++k) {
        device::Options options;
        options.threads = counts[k];
        options.threadsAsNeeded = false;  // shared, though small
        HeadlessProgram program(options);
        program.writeStageFile(crowdedStage());
        program.keepFrames({40, 70});
        byThreads[k] = program.run(70).frames;
    }
    for (int frame : {40, 70}) {
        const Picture& one = byThreads[0].at(frame);
        for (int k = 1; k < 5; ++k)
            EXPECT_EQ(one.pixels, byThreads[k].at(frame).pixels)
                << counts[k] << " workers, frame " << frame;
        int drawn = 0;
        for (std::uint32_t p : one.pixels) drawn += (p & 0xFFFFFF) != 0x282850;
        EXPECT_GT(drawn, 100000) << "the crowd covers much of frame " << frame;
    }
}

// The reference switch sends every pixel through the pixel loop and every mesh vertex and
// triangle one at a time: the same bytes as the fast paths give, whether the device's options
// or QUENLITH_REFERENCE_PIXELS set it.
TEST(DeviceThreads, the_reference_switch_gives_the_same_bytes) {
    auto frames = [](bool option, const char* variable) {
        device::Options options;
        options.referenceOnly = option;
        if (variable != nullptr) setenv("QUENLITH_REFERENCE_PIXELS", variable, 1);
        HeadlessProgram program(options);
        program.writeStageFile(crowdedStage());
        program.keepFrames({40, 70});
        auto kept = program.run(70).frames;
        unsetenv("QUENLITH_REFERENCE_PIXELS");
        return kept;
    };
    const auto fast = frames(false, nullptr);
    const std::pair<bool, const char*> switches[] = {{true, nullptr}, {false, "1"}};
    for (const auto& [option, variable] : switches) {
        const auto reference = frames(option, variable);
        for (int frame : {40, 70})
            EXPECT_EQ(fast.at(frame).pixels, reference.at(frame).pixels)
                << (option ? "the option" : "the variable") << ", frame " << frame;
    }
}

// A frame bigger than one slice of prepared triangles is drawn slice after slice, in other
// slices on one thread than on many: the bytes are still the same.
TEST(DeviceThreads, a_frame_of_many_slices_gives_the_same_bytes) {
    std::string stage = "StageName,Slices\n";
    for (int i = 0; i < 3200; ++i)  // 576,000 sphere triangles: past a slice on any count
        stage += "Object,Sphere," + std::to_string(-150 + (i % 80) * 4) + "," +
                 std::to_string(-110 + (i / 80) * 6) + ",9\n";
    std::vector<std::uint32_t> pictures[3];
    const int counts[] = {1, 3, 16};
    for (int k = 0; k < 3; ++k) {
        StageRig rig(counts[k]);
        std::istringstream in(stage);
        rig.load(in);
        rig.frame();
        for (int y = 0; y < rig.device.height(); ++y)
            for (int x = 0; x < rig.device.width(); ++x)
                pictures[k].push_back(rig.device.pixel(x, y));
    }
    EXPECT_EQ(pictures[0], pictures[1]) << "3 workers";
    EXPECT_EQ(pictures[0], pictures[2]) << "16 workers";
    int drawn = 0;
    for (std::uint32_t p : pictures[0]) drawn += (p & 0xFFFFFF) != 0x282850;
    EXPECT_GT(drawn, 100000);
}

// As many workers as a frame needs: the crowd, which one thread draws in a millisecond or
// two, stays on the calling thread; 3,200 spheres (576,000 triangles, past a refresh on one
// thread) take all 16, but not once their last frame found them all outside the view. With
// threadsAsNeeded off, all are shared among all.
TEST(DeviceThreads, a_frame_takes_as_many_workers_as_it_needs) {
    auto spheres = [](int shift) {
        std::string stage = "StageName,Spheres\n";
        for (int i = 0; i < 3200; ++i)
            stage += "Object,Sphere," + std::to_string(shift - 150 + (i % 80) * 4) + "," +
                     std::to_string(-110 + (i / 80) * 6) + ",9\n";
        return stage;
    };
    for (const bool asNeeded : {true, false}) {
        // Workers taken by a second frame, the first having gone before.
        auto workersTaken = [&](const std::string& stage) {
            StageRig rig(16, asNeeded);
            std::istringstream in(stage);
            rig.load(in);
            rig.frame();
            const std::int64_t before = render::phaseTimes().sharedWorkers;
            rig.frame();
            return render::phaseTimes().sharedWorkers - before;
        };
        const std::int64_t crowd = workersTaken(crowdedStage()), heavy = workersTaken(spheres(0)),
                           outside = workersTaken(spheres(4000));
        const char* how = asNeeded ? ", as needed" : ", on all";
        if (asNeeded) {
            EXPECT_EQ(crowd, 0) << "the crowd" << how;
            EXPECT_EQ(outside, 0) << "the spheres outside the view" << how;
        } else {
            EXPECT_GT(crowd, 0) << "the crowd" << how;
            EXPECT_GT(outside, 0) << "the spheres outside the view" << how;
        }
        EXPECT_GT(heavy, 0) << "the spheres" << how;
        EXPECT_EQ(heavy % 16, 0) << "every shared run of the spheres on all 16";
    }
}

// The example's fade is a few draws blended over the whole screen: on a few workers its rows
// are shared out though the frame is small (binned on the calling thread), on one it is not.
TEST(DeviceThreads, the_examples_fade_shared_or_not_gives_the_same_bytes) {
    std::ifstream file(QUENLITH_SOURCE_DIR "/data/stage02.dat", std::ios::binary);
    const std::string stage((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_FALSE(stage.empty());
    const int counts[] = {1, 3, 7, 15};
    std::map<int, Picture> byThreads[4];
    for (int k = 0; k < 4; ++k) {
        device::Options options;
        options.threads = counts[k];
        options.threadsAsNeeded = false;  // shared, though small
        HeadlessProgram program(options);
        program.writeStageFile(stage);
        program.keepFrames({20, 50});
        byThreads[k] = program.run(50).frames;
    }
    for (int frame : {20, 50}) {
        for (int k = 1; k < 4; ++k)
            EXPECT_EQ(byThreads[0].at(frame).pixels, byThreads[k].at(frame).pixels)
                << counts[k] << " workers, frame " << frame;
    }
}

// Scenes the split of phase two into stripes could draw wrongly: each is drawn on 1 worker
// (every row in call order, no stripes) and on several, at a height that is a whole number of
// stripes and at one that is not, and the pictures must be the same to the byte; each also
// shows what it is about on one worker, so that a scene that draws nothing cannot pass.
struct BinScene {
    const char* what;
    std::function<void(HeadlessDevice&)> draw;
    std::function<void(const HeadlessDevice&)> check;  // on the one-worker picture
};

void solidQuad(HeadlessDevice& device, float left, float top, float right, float bottom, float z,
               std::uint32_t argb) {
    const ScreenVertex v[4] = {{left, top, z, 1, argb},
                               {right, top, z, 1, argb},
                               {left, bottom, z, 1, argb},
                               {right, bottom, z, 1, argb}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
}

// Small quads over the left of the target, from the top row to the bottom one: enough draws
// that the frame is shared among workers, in every stripe.
void scatter(HeadlessDevice& device, int count, std::uint32_t seed) {
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>((i * 37 + seed) % 200);
        const float y = static_cast<float>((i * 53 + seed) % device.height());
        solidQuad(device, x, y, x + 6, y + 5, 0.5f,
                  0xff000000u | (seed * 0x010203u + i * 0x0F0D0Bu));
    }
}

const BinScene kBinScenes[] = {
    {"a quad reaching every stripe among small ones",
     [](HeadlessDevice& device) {
         scatter(device, 300, 1);
         solidQuad(device, 300, -20, 340, static_cast<float>(device.height() + 20), 0.4f,
                   0xff00ff00);
         scatter(device, 300, 2);
     },
     [](const HeadlessDevice& device) {
         for (int y = 0; y < device.height(); ++y)
             ASSERT_EQ(device.pixel(320, y), 0x00ff00u) << "row " << y;
     }},
    {"blended draws over one place, prepared by several workers, in call order",
     [](HeadlessDevice& device) {
         enableOverBlend(device.get());
         // Each over the last at the same depth: any other order gives other colours.
         for (std::uint32_t i = 0; i < 600; ++i)
             solidQuad(device, 400, static_cast<float>(device.height() - 30), 440,
                       static_cast<float>(device.height()), 0.5f,
                       0x80000000u | ((i * 0x1F) & 0xFF) << 16 | ((i * 0x47) & 0xFF) << 8 |
                           ((i * 0x0B) & 0xFF));
     },
     [](const HeadlessDevice& device) {
         EXPECT_NE(device.pixel(420, device.height() - 1), 0x282850u);
     }},
    {"a clear and a glyph mask between draws",
     [](HeadlessDevice& device) {
         scatter(device, 300, 3);
         solidQuad(device, 0, 100, 640, 300, 0.3f, 0xff0000ff);
         // Cuts the quad and depth tiles; the draws after it go under and over it.
         const D3DRECT cut = {205, 121, 517, 283};
         device->Clear(1, &cut, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xffffff00, 1.0f, 0);
         solidQuad(device, 450, 90, 600, 310, 0.6f, 0xffff0000);
         ID3DXFont* font = bannerFont(device.get());
         ASSERT_NE(font, nullptr);
         RECT rect = {210, 150, 640, 210};
         font->DrawTextA(nullptr, "Game Start !", -1, &rect, 0, 0xffffffff);
         font->Release();
         solidQuad(device, 220, 160, 260, 200, 0.2f, 0xff00ffff);
         scatter(device, 300, 4);
     },
     [](const HeadlessDevice& device) {
         EXPECT_EQ(device.pixel(210, 125), 0xffff00u) << "the clear over the first quad";
         EXPECT_EQ(device.pixel(500, 130), 0xff0000u) << "a draw over the clear";
         EXPECT_EQ(device.pixel(240, 180), 0x00ffffu) << "a draw over the text";
         int text = 0;
         for (int y = 150; y < 210; ++y)
             for (int x = 300; x < 440; ++x) text += device.pixel(x, y) == 0xffffffu;
         EXPECT_GT(text, 200) << "the text over the clear";
     }},
};

TEST(DeviceThreads, stripes_draw_what_one_worker_draws_in_call_order) {
    for (const BinScene& scene : kBinScenes) {
        // 475 rows: the last stripe is shorter than the others on every count.
        for (const int height : {480, 475}) {
            std::vector<std::uint32_t> pictures[4];
            const int counts[] = {1, 3, 7, 16};
            for (int k = 0; k < 4; ++k) {
                device::Options options;
                options.threads = counts[k];
                options.threadsAsNeeded = false;
                HeadlessDevice device(640, height, true, options);
                drawFrame(
                    device.get(),
                    [&] {
                        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
                        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                        scene.draw(device);
                    },
                    false);
                if (k == 0) scene.check(device);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < 640; ++x) pictures[k].push_back(device.pixel(x, y));
            }
            for (int k = 1; k < 4; ++k)
                EXPECT_TRUE(pictures[0] == pictures[k])
                    << scene.what << ", " << height << " rows, " << counts[k] << " workers";
        }
    }
}

}  // namespace
}  // namespace quenlith::test
