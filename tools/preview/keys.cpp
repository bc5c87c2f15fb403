#include "preview/keys.h"

#include <iterator>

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
};

}  // namespace

const PreviewKey* previewKey(SDL_Keycode key, bool repeat) {
    for (const PreviewKey& row : kKeys)
        if (row.key == key) return repeat && !row.repeats ? nullptr : &row;
    return nullptr;
}

std::string keysHelp() {
    std::string out;
    for (const PreviewKey& row : kKeys) {
        std::string line = std::string("  ") + row.name;
        line.resize(9, ' ');
        out += line + row.help + "\n";
    }
    return out + "  click an object to print its row\n";
}

}  // namespace quenlith::preview
