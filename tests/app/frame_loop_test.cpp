// The frame loop, driven through the real program as a user and the window system would.
#include <gtest/gtest.h>

#include "device/inspect.h"
#include "support/headless_device.h"
#include "support/headless_program.h"
#include "window/headless.h"

namespace quenlith::test {
namespace {

TEST(FrameLoop, close_ends_after_one_more_frame_which_still_presents) {
    HeadlessProgram program;
    program.writeStageFile(sampleStage("stage02.dat"));
    const ProgramRun run = program.run(5);
    EXPECT_EQ(run.exitCode, 0);
    // Turn 6 delivers the close, takes the quit it posts, and still draws and presents.
    EXPECT_EQ(run.framesPresented, 6);
}

TEST(FrameLoop, pending_messages_are_dispatched_one_per_frame) {
    HeadlessProgram program;
    program.writeStageFile(sampleStage("stage02.dat"));
    program.onFrame([](HWND window, int frame, const Picture&) {
        if (frame != 3) return;
        for (int i = 0; i < 4; ++i) platform::queueWindowMessage(window, WM_USER + i, 0, 0);
        platform::closeWindowAsUser(window);
    });
    const ProgramRun run = program.run(1000);
    EXPECT_EQ(run.exitCode, 0);
    // The close's quit waits behind the four posted messages, one per turn.
    EXPECT_EQ(run.framesPresented, 3 + 4 + 1);
}

TEST(FrameLoop, quit_posted_by_anything_ends_after_that_turn) {
    HeadlessProgram program;
    program.onFrame([](HWND, int frame, const Picture&) {
        if (frame == 40) PostQuitMessage(0);
    });
    const ProgramRun run = program.run(1000);  // no stage file: the idle path
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.framesPresented, 41) << "frames without messages ran until the quit";
}

TEST(FrameLoop, device_falls_back_to_software_vertex_processing) {
    device::clearDeviceCreationAttempts();
    ProgramRun run;
    {
        device::Options noHardware;
        noHardware.hardwareVertexProcessing = false;
        HeadlessProgram program(noHardware);
        program.writeStageFile(sampleStage("stage02.dat"));
        program.keepFrames({70});
        run = program.run(70);
    }
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(device::deviceCreationAttempts(),
              (std::vector<DWORD>{D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  D3DCREATE_SOFTWARE_VERTEXPROCESSING}));
    EXPECT_NE(run.frames.at(70).at(90, 240), 0x282850u) << "the stage draws as ever";
    EXPECT_EQ(device::liveDevices(), 0) << "the device is gone at the end";
}

}  // namespace
}  // namespace quenlith::test
