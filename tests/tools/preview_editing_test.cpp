// Editing from the preview's picture without its window: the drag's steps, the point of the
// plane under the pointer, the picture a drag shows against a fresh run of the file it
// writes, the keys with modifiers, and what an edit does when it cannot be written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "edit/stage_editor.h"
#include "preview/editing.h"
#include "preview/keys.h"
#include "preview/session.h"
#include "run/stage_run.h"
#include "stage/stage.h"

namespace {

using quenlith::preview::Drag;
using quenlith::preview::Editing;
using quenlith::preview::Session;

const char kSample[] =
    "//test stage\nStageName,Test Stage\nObject,Sphere,-100,0,30\nObject,Box,120,-40,60,20,60\n";

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ConstructTable tableOf(const std::string& bytes) {
    std::istringstream in(bytes);
    return readConstructTable(in);
}

TEST(PreviewDrag, a_press_becomes_a_drag_past_the_slack_and_follows_the_plane_snapped) {
    using Point = Drag::PlanePoint;
    Drag drag;
    drag.press(1, {10, -5}, 100, 100, Point{3.2, 7.9});
    EXPECT_TRUE(drag.pressed());
    // Within the slack the object stays, whatever the plane says.
    EXPECT_FALSE(drag.move(100 + Drag::kSlack - 1, 100, Point{40, 40}));
    EXPECT_FALSE(drag.dragging());
    // Past it, the object moves by what the plane's point moved, to whole units.
    const auto place = drag.move(100 + Drag::kSlack, 100, Point{3.2 + 4.6, 7.9 - 2.4});
    ASSERT_TRUE(place);
    EXPECT_EQ(*place, (Drag::Place{15, -7}));
    EXPECT_FALSE(drag.move(104, 100, Point{3.2 + 4.7, 7.9 - 2.45})) << "the same place again";
    EXPECT_FALSE(drag.move(110, 100, std::nullopt)) << "off the plane: the object stays";
    EXPECT_EQ(drag.place(), (Drag::Place{15, -7}));
    const auto released = drag.release();
    ASSERT_TRUE(released);
    EXPECT_EQ(*released, (Drag::Place{15, -7}));
    EXPECT_FALSE(drag.pressed());

    // A click writes nothing; nor does a dropped drag.
    drag.press(0, {0, 0}, 5, 5, Point{0, 0});
    EXPECT_FALSE(drag.release());
    drag.press(0, {0, 0}, 5, 5, Point{0, 0});
    ASSERT_TRUE(drag.move(50, 50, Point{9, 9}));
    drag.drop();
    EXPECT_FALSE(drag.release());
    // Pressed off the plane: taken from where the pointer first meets it.
    drag.press(0, {2, 2}, 5, 5, std::nullopt);
    EXPECT_FALSE(drag.move(50, 50, Point{100, 100}));
    EXPECT_EQ(*drag.move(60, 50, Point{101.6, 100}), (Drag::Place{4, 2}));
}

TEST(PreviewDrag, the_plane_under_an_objects_place_is_that_place) {
    quenlith::run::StageRun run(
        tableOf("Object,Sphere,-100,0,30\nObject,Box,120,-40,60,20,60\nObject,Sphere,37,81,5\n"));
    run.seek(quenlith::run::kPlayFrame);
    ASSERT_TRUE(run.ready());
    for (std::size_t i = 0; i < run.objectCount(); ++i) {
        const quenlith::run::ScreenPoint at = run.place(i);
        ASSERT_TRUE(at.visible);
        const auto point = run.planeAt(at.x, at.y);
        ASSERT_TRUE(point);
        // place() cuts to a whole pixel: about half a unit of the plane at this distance.
        EXPECT_NEAR(point->x, run.stage()->objects[i]->x, 1.0) << "object " << i;
        EXPECT_NEAR(point->y, run.stage()->objects[i]->y, 1.0) << "object " << i;
    }
    EXPECT_FALSE(run.planeAt(320, -100000)) << "above the horizon the plane is not seen";
}

class PreviewEditing : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenlith-editing-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir + "/stage.dat";
        write(kSample);
    }
    void TearDown() override {
        chmod(file.c_str(), 0644);
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The picture a fresh run of these bytes draws at frame 190, as the frames tool does.
    static std::vector<std::uint32_t> frameOf(const std::string& bytes) {
        quenlith::run::StageRun run(tableOf(bytes));
        run.seek(quenlith::run::kPlayFrame);
        return run.pixels();
    }
    std::string dir, file;
};

// The object dragged by (40, 25) pixels: its place on the screen goes with the pointer, the
// picture while dragging is the one its file will give, and the release writes that file.
TEST_F(PreviewEditing, a_drag_keeps_the_object_under_the_pointer_and_writes_its_row) {
    Session session(file);
    ASSERT_TRUE(session.reload());
    Editing editing(file);
    ASSERT_EQ(editing.open(), "");
    const quenlith::run::ScreenPoint before = session.run()->place(0);
    editing.press(session, before.x, before.y);
    for (int step = 1; step <= 4; ++step)
        editing.motion(session, before.x + 10 * step, before.y + 25 * step / 4);
    ASSERT_TRUE(editing.drag().dragging());
    const Drag::Place place = editing.drag().place();
    const quenlith::run::ScreenPoint during = session.run()->place(0);
    // Snapped to whole units, half a unit either way: about a pixel.
    EXPECT_NEAR(during.x, before.x + 40, 1.5);
    EXPECT_NEAR(during.y, before.y + 25, 1.5);
    std::string moved = kSample;
    const std::string row = "Object,Sphere,-100,0,30";
    moved.replace(
        moved.find(row), row.size(),
        "Object,Sphere," + std::to_string(place.x) + "," + std::to_string(place.y) + ",30");
    EXPECT_TRUE(session.stagePicture() == frameOf(moved))
        << "the drag's picture is not the frame of the row moved there";
    EXPECT_EQ(bytesOf(file), kSample) << "nothing is written before the release";

    const quenlith::preview::KeyResult released =
        editing.release(session, before.x + 40, before.y + 25);
    EXPECT_EQ(bytesOf(file), moved);
    EXPECT_TRUE(released.reread) << "the checker's findings follow the write";
    EXPECT_TRUE(session.stagePicture() == frameOf(moved));
    // The preview's own write, when its watch tells of it, is not read again.
    quenlith::preview::KeyResult said;
    EXPECT_FALSE(editing.saved(session, &said));
    // Undo gives the first bytes back; an editor's save is read.
    editing.undo(session);
    EXPECT_EQ(bytesOf(file), kSample);
    write("Object,Box,0,0,10,10,10\n");
    EXPECT_TRUE(editing.saved(session, &said));
}

// What keeps the file: a refused row, a read-only file, a failed write, an editor's save in
// the middle of a drag. None writes; each says why; the picture is the file's again.
TEST_F(PreviewEditing, an_edit_that_cannot_be_written_leaves_the_file_and_says_why) {
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(Editing&)> before;  // after the press
        const char* said;
        std::string after = "";  // the file afterwards, when not as it was
    };
    const std::string notWhole =
        "//test stage\nStageName,Test Stage\nObject,Sphere,-100.5,0,30\nObject,Box,120,-40,60,"
        "20,60\n";
    const Case cases[] = {
        {"a row that is not whole numbers", notWhole, nullptr, "stage.dat:3: cannot be edited"},
        {"a read-only file", kSample, [&](Editing&) { chmod(file.c_str(), 0444); }, "is read-only"},
        {"a write that fails", kSample,
         [](Editing& e) {
             e.editor().fileForTesting().setFault([](quenlith::edit::DiskFile::Step step) {
                 return step == quenlith::edit::DiskFile::Step::sync ? EIO : 0;
             });
         },
         "not written: cannot flush"},
        {"an editor's save", kSample, [&](Editing&) { write("Object,Box,0,0,10,10,10\n"); },
         "changed on disk", "Object,Box,0,0,10,10,10\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chmod(file.c_str(), 0644);
        write(c.bytes);
        const std::string onDisk = c.after.empty() ? bytesOf(file) : c.after;
        Session session(file);
        ASSERT_TRUE(session.reload());
        Editing editing(file);
        ASSERT_EQ(editing.open(), "");
        const quenlith::run::ScreenPoint at = session.run()->place(0);
        editing.press(session, at.x, at.y);
        if (c.before) c.before(editing);
        quenlith::preview::KeyResult result = editing.motion(session, at.x + 30, at.y);
        const quenlith::preview::KeyResult released = editing.release(session, at.x + 30, at.y);
        if (result.failed.empty()) result = released;
        EXPECT_NE(result.failed.find(c.said), std::string::npos) << result.failed;
        EXPECT_EQ(editing.notice(), result.failed) << "said on the picture too";
        EXPECT_EQ(bytesOf(file), onDisk);
        EXPECT_TRUE(session.stagePicture() == frameOf(bytesOf(file)))
            << "the picture is not the file's";
        EXPECT_TRUE(editing.shown(session) != session.picture()) << "nothing on the picture";
    }
}

// The strip under the pointer says why a row cannot be edited before any edit is tried, and
// says nothing more of a row that can.
TEST_F(PreviewEditing, the_hover_strip_says_why_a_row_cannot_be_edited) {
    write(
        "//test stage\nStageName,Test Stage\nObject,Sphere,-100.5,0,30\nObject,Box,120,-40,60,"
        "20,60\n");
    Session session(file);
    ASSERT_TRUE(session.reload());
    Editing editing(file);
    ASSERT_EQ(editing.open(), "");
    session.setHoverNote([&](std::size_t object) { return editing.hoverNote(session, object); });
    auto saysCannot = [&](std::size_t object) {
        const quenlith::run::ScreenPoint at = session.run()->place(object);
        session.hover(at.x, at.y);
        const std::vector<std::string> lines = session.hoverText();
        EXPECT_FALSE(lines.empty()) << "object " << object;
        for (const std::string& line : lines)
            if (line.find("cannot be edited") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(saysCannot(0)) << "the sphere's X is not a whole number";
    EXPECT_FALSE(saysCannot(1)) << "the box may be edited";
}

TEST(PreviewKeys, a_key_with_modifiers_finds_its_own_row) {
    using quenlith::preview::previewKey;
    struct Case {
        SDL_Keycode key;
        std::uint16_t modifiers;
        const char* name;  // the row's, or null for none
    };
    const Case cases[] = {
        {SDLK_z, KMOD_LCTRL, "Ctrl+Z"},     {SDLK_z, KMOD_RCTRL | KMOD_LSHIFT, "Ctrl+Shift+Z"},
        {SDLK_y, KMOD_CTRL, "Ctrl+Y"},      {SDLK_d, KMOD_RCTRL, "Ctrl+D"},
        {SDLK_DELETE, KMOD_NONE, "Delete"}, {SDLK_z, KMOD_NONE, nullptr},
        {SDLK_d, KMOD_NONE, nullptr},       {SDLK_r, KMOD_LSHIFT, "R"},
        {SDLK_r, KMOD_CTRL, nullptr},       {SDLK_SPACE, KMOD_NONE, "Space"},
    };
    for (const Case& c : cases) {
        const quenlith::preview::PreviewKey* row = previewKey(c.key, false, c.modifiers);
        if (c.name == nullptr)
            EXPECT_EQ(row, nullptr) << "key " << c.key << " with " << c.modifiers;
        else if (row == nullptr)
            ADD_FAILURE() << c.name << " found no row";
        else
            EXPECT_STREQ(row->name, c.name);
    }
    EXPECT_NE(previewKey(SDLK_z, true, KMOD_CTRL), nullptr) << "a held Ctrl+Z undoes again";
    EXPECT_EQ(previewKey(SDLK_d, true, KMOD_CTRL), nullptr) << "a held Ctrl+D copies once";
}

}  // namespace
