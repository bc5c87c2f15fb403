// The construct-stage state's rows, and the states' hand-overs, on a headless device.
#include "stage/states/states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

#include "support/headless_device.h"

namespace {

using quenlith::test::HeadlessDevice;

// Runs the stage's states on a headless device and checks what they build and hand over. Row text
// is parsed into a table, a construct-stage state turns that into objects and a name in one
// update, and a fade-in state follows; the fade in turn hands over to the start-game state. A
// following state arrives through the next pointer and belongs to the caller, so the tests delete
// it.
ConstructTable tableOf(const std::string& bytes) {
    std::istringstream in(bytes);
    return readConstructTable(in);
}

// Runs a construct-stage state over the bytes on a fresh stage and returns it built.
struct Built {
    // Must stay ahead of stage: members are built in this order, and the stage takes its device
    // pointer from here.
    HeadlessDevice device;
    Stage stage{device.get()};
    int result = -1;
    bool fadeInNext = false;

    explicit Built(const std::string& bytes) {
        Stage::State_ConstructStage state(tableOf(bytes));
        State<Stage>* next = nullptr;
        result = state.update(&stage, &next);
        // The cast gives null for a null next as well as for another type, so the flag is true
        // only for a real fade-in state.
        fadeInNext = dynamic_cast<Stage::State_FadeIn*>(next) != nullptr;
        delete next;
    }
    // A 0 marks an object without a mesh. A box has 6 faces of 4 vertices, 24, and a sphere of 10
    // slices and 10 stacks has 2 poles and 9 rings of 10, 92.
    std::vector<DWORD> vertexCounts() {
        std::vector<DWORD> counts;
        for (StageObject* o : stage.objects)
            counts.push_back(o->mesh != nullptr ? o->mesh->GetNumVertices() : 0);
        return counts;
    }
    // The half-size along x, y and z of object i's mesh, read from its vertices.
    std::array<float, 3> halfExtents(std::size_t i) {
        ID3DXMesh* mesh = stage.objects.at(i)->mesh;
        // Stays all zero when the mesh is missing or cannot be locked.
        std::array<float, 3> half{};
        float* vertices = nullptr;
        if (mesh == nullptr ||
            mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices)) != D3D_OK)
            return half;
        // The meshes are centred on their origin, so the largest distance along an axis is half
        // the size: a width of 60 puts vertices at -30 and 30. Each vertex takes six floats, of
        // which the first three are the position.
        for (DWORD v = 0; v < mesh->GetNumVertices(); ++v)
            for (int axis = 0; axis < 3; ++axis)
                half[axis] = std::max(half[axis], std::fabs(vertices[6 * v + axis]));
        mesh->UnlockVertexBuffer();
        return half;
    }
};

TEST(ConstructStage, objects_keep_file_order_and_unknown_shapes_keep_their_place) {
    Built built(
        "Object,Box,1,2,10,10,10\nObject,Sphere,3,4,5\nObject,Cone,5,6\nObject,Box,-7,8,1,2,3\n");
    EXPECT_EQ(built.result, 1);
    EXPECT_TRUE(built.fadeInNext);
    // The Cone row still makes an object, only without a mesh, so the box after it keeps index 3.
    EXPECT_EQ(built.vertexCounts(), (std::vector<DWORD>{24, 92, 0, 24}));
    ASSERT_EQ(built.stage.objects.size(), 4u);
    EXPECT_EQ(built.stage.objects[3]->x, -7);
    EXPECT_EQ(built.stage.objects[3]->y, 8);
    EXPECT_EQ(built.stage.objects[2]->x, 5);
}

TEST(ConstructStage, box_sizes_are_width_height_depth_along_x_y_z) {
    const struct {
        const char* row;
        std::array<float, 3> half;
    } cases[] = {
        {"Object,Box,0,0,60,20,40", {30, 10, 20}},
        {"Object,Box,7,-3,1,2,3", {0.5f, 1, 1.5f}},
        {"Object,Box,0,0,10,10,80,99", {5, 5, 40}},
    };
    for (const auto& c : cases) {
        Built built(std::string(c.row) + "\n");
        EXPECT_EQ(built.halfExtents(0), c.half) << c.row;
    }
}

TEST(ConstructStage, keywords_match_exactly_and_the_last_name_wins) {
    // Two rows open with exactly Object, and their shapes "box" and " Sphere" match nothing, so
    // both leave objects without meshes. The other near misses leave nothing at all.
    Built built(
        "StageName,First\nobject,Box,1,1,1,1,1\nObject ,Box,1,1,1,1,1\nObject,box,1,1,1,1,1\n"
        "Object, Sphere,1,1,1\nSTAGENAME,Loud\nStageName,Second\n,Object\n");
    EXPECT_EQ(built.stage.stageName, "Second");
    EXPECT_EQ(built.vertexCounts(), (std::vector<DWORD>{0, 0}))
        << "only rows with field 0 exactly Object";
}

TEST(ConstructStage, rows_too_short_for_their_kind_are_skipped_whole) {
    // Counting the keyword, a sphere needs 5 fields, a box 7 and an unknown shape 4.
    // "Object,Box,1,2,3,4" has 6 and is dropped, while "Object,Cone,1,2" just suffices.
    Built built(
        "StageName\nObject\nObject,Sphere,1,2\nObject,Box,1,2,3,4\nObject,Cone,1\n"
        "Object,Sphere,1,2,3,99,99\nObject,Cone,1,2\n");
    EXPECT_EQ(built.stage.stageName, "");
    EXPECT_EQ(built.vertexCounts(), (std::vector<DWORD>{92, 0})) << "spare fields are ignored";
}

TEST(ConstructStage, sizes_pass_unchanged_and_failed_meshes_leave_empty_records) {
    // The radius of -5 and the height of -1 make mesh creation fail, but a box of size 0 succeeds
    // with its 24 vertices.
    Built built("Object,Sphere,0,0,-5\nObject,Box,0,0,0,0,0\nObject,Box,x,y,1,-1,1\nStageName,\n");
    EXPECT_EQ(built.vertexCounts(), (std::vector<DWORD>{0, 24, 0}));
    EXPECT_EQ(built.stage.objects[2]->x, 0) << "text that is not a number places at 0";
    EXPECT_EQ(built.stage.stageName, "");
}

TEST(ConstructStage, empty_table_builds_nothing_and_still_fades_in) {
    Built built("");
    EXPECT_TRUE(built.stage.objects.empty());
    EXPECT_TRUE(built.fadeInNext);
    EXPECT_EQ(built.result, 1);
}

TEST(FadeIn, lowers_alpha_by_four_never_wrapping_and_hands_over_on_the_65th_update) {
    HeadlessDevice device;
    Stage stage(device.get());
    Stage::State_FadeIn fade;
    std::vector<int> alphas;
    for (int call = 1; call <= 64; ++call) {
        State<Stage>* next = nullptr;
        // An update returns 2 while the fade goes on and 1 when it hands over.
        ASSERT_EQ(fade.update(&stage, &next), 2) << call;
        ASSERT_EQ(next, nullptr);
        alphas.push_back(stage.fade.alpha);
        for (const FadeVertex& v : stage.fade.vertices)
            ASSERT_EQ(v.color, static_cast<DWORD>(stage.fade.alpha) << 24);
    }
    // Update n leaves 255 - 4 * (n - 1): 255 after the first, 7 after the 63rd, 3 after the 64th.
    // The 65th would reach -1, so it stops at 0 and hands over.
    EXPECT_EQ(alphas.front(), 255);
    EXPECT_EQ(alphas[62], 7);
    EXPECT_EQ(alphas.back(), 3);
    State<Stage>* next = nullptr;
    EXPECT_EQ(fade.update(&stage, &next), 1);
    EXPECT_EQ(stage.fade.alpha, 0);
    auto* start = dynamic_cast<Stage::State_StartGame*>(next);
    ASSERT_NE(start, nullptr);
    EXPECT_NE(start->font, nullptr);
    EXPECT_EQ(start->frameCount, 0);
    EXPECT_EQ(start->blinkCount, 0);
    EXPECT_TRUE(start->visible);
    delete next;
}

TEST(StartGame, without_a_font_it_blinks_on_but_never_draws_or_releases) {
    HeadlessDevice device;
    Stage stage(device.get());
    Stage::State_StartGame state;  // font stays null, as when creation failed
    int result = 0;
    for (int call = 1; call <= 120; ++call) {
        State<Stage>* next = nullptr;
        result = state.update(&stage, &next);
        state.draw(&stage);
        // The first 119 updates must hand over nothing. The 120th is not held to that, and a state
        // it gives is deleted below.
        if (call < 120) {
            ASSERT_EQ(next, nullptr);
        }
        delete next;
    }
    EXPECT_EQ(result, 2);
}

}  // namespace
