// The stage's construction and teardown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/stage.h"
#include "support/fake_mesh.h"
#include "support/recording_device.h"

namespace {

// Follows a stage from construction to teardown by logging what becomes of the things it owns.
// Meshes and the state write to this one log when they are released or deleted, so it shows their
// order relative to each other. Inner scopes end the stage before the checks, while the device
// outside lives on and its call list shows whether it was touched.
std::vector<std::string> gLog;

// A mesh whose release is logged under its name.
ID3DXMesh* loggedMesh(const std::string& name) {
    return new quenlith::test::FakeMesh([name](const std::string& call) {
        if (call == "Release") gLog.push_back("release " + name);
    });
}

class LoggedState : public State<Stage> {
public:
    ~LoggedState() override { gLog.push_back("delete state"); }
    int update(Stage*, State<Stage>**) override { return 0; }
};

TEST(StageLife, construction_calls_nothing_on_the_device_and_starts_black_and_empty) {
    quenlith::test::RecordingDevice device;
    {
        Stage stage(&device);
        EXPECT_EQ(stage.device, &device);
        EXPECT_NE(stage.state, nullptr);
        EXPECT_TRUE(stage.objects.empty());
        EXPECT_TRUE(stage.stageName.empty());
        EXPECT_EQ(stage.fade.alpha, 255);
        // The corners run bottom left, top left, bottom right, top right, as a triangle strip
        // needs them: 0 1 2 and 1 2 3 together cover the 800 x 800 square.
        const float expected[4][2] = {{0, 800}, {0, 0}, {800, 800}, {800, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(stage.fade.vertices[i].x, expected[i][0]);
            EXPECT_EQ(stage.fade.vertices[i].y, expected[i][1]);
            EXPECT_EQ(stage.fade.vertices[i].z, 0.0f);
            EXPECT_EQ(stage.fade.vertices[i].rhw, 1.0f);
            EXPECT_EQ(stage.fade.vertices[i].color, 0xFF000000u);
        }
    }
    EXPECT_TRUE(device.calls.empty());
}

TEST(StageLife, teardown_releases_meshes_in_order_then_deletes_the_state_without_the_device) {
    quenlith::test::RecordingDevice device;
    gLog.clear();
    {
        Stage stage(&device);
        // The stage deletes only the state it holds at the end, so the one its constructor made
        // has to go before the pointer is replaced.
        delete stage.state;
        stage.state = new LoggedState();
        stage.objects.push_back(new StageObject{1, 2, loggedMesh("first")});
        stage.objects.push_back(new StageObject{3, 4, nullptr});
        stage.objects.push_back(new StageObject{5, 6, loggedMesh("third")});
    }
    // The object without a mesh leaves no entry.
    EXPECT_EQ(gLog, (std::vector<std::string>{"release first", "release third", "delete state"}));
    EXPECT_TRUE(device.calls.empty());
}

}  // namespace
