/*
 * Maps a key press to what the preview does and prints the same table as help. previewKey picks a
 * row by key, Ctrl, Shift and repeat; the caller then runs the row's act or edit function. Those
 * functions call the session or the editing and hand back a KeyResult, in which they leave to the
 * loop what they cannot do themselves, such as quitting.
 */
#include "preview/keys.h"

#include <algorithm>
#include <iterator>

#include "preview/editing.h"
#include "preview/session.h"
#include "run/shown_text.h"

namespace quenlith::preview {
namespace {

// A key after which a replay's frames are paced from now.
KeyResult paced() {
    KeyResult r;
    r.paceAgain = true;
    return r;
}

// F1 and ?: the keys, from this table, over the picture.
KeyResult help(Session& s) {
    s.toggleHelp("Keys (F1 or ? again to close):\n" + keysHelp());
    return KeyResult();
}

// A row has either act or edit: the editing rows give nullptr for act, so a caller must look at
// edit before calling act. The lambdas capture nothing, which lets them become plain function
// pointers.
constexpr PreviewKey kKeys[] = {
    {SDLK_r, "R", false, "replay from frame 1",
     [](Session& s) {
         s.replay();
         return paced();
     }},
    {SDLK_SPACE, "Space", false, "pause or go on",
     [](Session& s) {
         s.togglePause();
         return paced();
     }},
    // Arrows step only while paused; held, they go on stepping.
    {SDLK_LEFT, "Left", true, "a frame back while paused",
     [](Session& s) {
         s.step(-1);
         return KeyResult();
     }},
    {SDLK_RIGHT, "Right", true, "a frame on while paused",
     [](Session& s) {
         s.step(1);
         return KeyResult();
     }},
    {SDLK_p, "P", false, "write the picture as PNG beside the file",
     [](Session& s) {
         KeyResult r;
         std::string why;
         // The name is used in both messages; only why tells whether the write worked.
         const std::string written = run::printable(s.writePicture(&why));
         if (!why.empty())
             r.failed = "cannot write the picture " + written + ": " + why;
         else
             r.said = "wrote " + written;
         return r;
     }},
    {SDLK_F1, "F1", false, "show or hide these keys on the picture", help},
    {SDLK_QUESTION, "?", false, "the same as F1", help},
    {SDLK_F5, "F5", false, "read the file again now",
     [](Session&) {
         // Only asks for the reading: the loop carries it out once this returns.
         KeyResult r;
         r.reload = true;
         return r;
     }},
    {SDLK_m, "M", false, "hide or show the warnings' marks",
     [](Session& s) {
         s.toggleMarks();
         return KeyResult();
     }},
    {SDLK_ESCAPE, "Escape", false, "end the preview (as closing the window does)",
     [](Session&) {
         KeyResult r;
         r.quit = true;
         return r;
     }},
    // Edits of the file from the picture (editing.h); each is written at once.
    {SDLK_z, "Ctrl+Z", true, "undo the last edit (back to the file as the preview found it)",
     nullptr, KMOD_CTRL, [](Session& s, Editing& e, Pointer) { return e.undo(s); }},
    {SDLK_z, "Ctrl+Shift+Z", true, "redo what was undone", nullptr, KMOD_CTRL | KMOD_SHIFT,
     [](Session& s, Editing& e, Pointer) { return e.redo(s); }},
    {SDLK_y, "Ctrl+Y", true, "redo, as Ctrl+Shift+Z", nullptr, KMOD_CTRL,
     [](Session& s, Editing& e, Pointer) { return e.redo(s); }},
    {SDLK_d, "Ctrl+D", false, "copy the object under the pointer (a row after its own)", nullptr,
     KMOD_CTRL, [](Session& s, Editing& e, Pointer p) { return e.duplicate(s, p.x, p.y); }},
    {SDLK_DELETE, "Delete", false, "delete the object under the pointer (its row)", nullptr, 0,
     [](Session& s, Editing& e, Pointer p) { return e.remove(s, p.x, p.y); }},
};

}  // namespace

// An exact match on Shift wins wherever it stands in the table. Ctrl+Shift+Z meets the Ctrl+Z row
// first, keeps it as a fallback, then takes its own row; Shift+R has no row of its own and gets R.
// Ctrl+R finds nothing.
const PreviewKey* previewKey(SDL_Keycode key, bool repeat, std::uint16_t modifiers) {
    const bool ctrl = (modifiers & KMOD_CTRL) != 0, shift = (modifiers & KMOD_SHIFT) != 0;
    const PreviewKey* found = nullptr;
    for (const PreviewKey& row : kKeys) {
        if (row.key != key || ((row.modifiers & KMOD_CTRL) != 0) != ctrl) continue;
        const bool rowShift = (row.modifiers & KMOD_SHIFT) != 0;
        if (rowShift == shift) {
            found = &row;
            break;
        }
        if (!rowShift && found == nullptr) found = &row;
    }
    // Asked of the row already chosen, so a held Ctrl+D makes one copy and does not fall through
    // to another row.
    return found != nullptr && repeat && !found->repeats ? nullptr : found;
}

std::string keysHelp() {
    std::string out;
    std::size_t width = 9;
    // The 4 covers two spaces before the name and at least two after it: "Ctrl+Shift+Z" has 12
    // characters, so the help texts start at column 16 and resize cuts no name short.
    for (const PreviewKey& row : kKeys) width = std::max(width, std::string(row.name).size() + 4);
    for (const PreviewKey& row : kKeys) {
        std::string line = std::string("  ") + row.name;
        line.resize(width, ' ');
        out += line + row.help + "\n";
    }
    return out + "  click an object to print its row\n" + editingHelp();
}

}  // namespace quenlith::preview
