// The device's worker threads change nothing in the picture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "device/inspect.h"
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

}  // namespace
}  // namespace quenlith::test
