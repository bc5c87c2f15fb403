// The preview's keys, one row each: the help text, the event loop and the rule for a held key
// all read this table. Adding a key is a row here and the Session method it calls.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <string>

namespace quenlith::preview {

class Session;
class Editing;

// Where the pointer stands on the picture when a key is pressed.
struct Pointer {
    int x = -1, y = -1;
};

// What a key did, for the loop to carry out.
struct KeyResult {
    bool quit = false;       // the preview ends
    bool paceAgain = false;  // a replay's frames are paced from now
    bool reload = false;     // the file is to be read again now
    std::string said;        // a line for stdout, if any
    std::string failed;      // a line for stderr (after the program's name), if any
    bool reread = false;     // the file was read again: its findings are told as after a save
};

struct PreviewKey {
    SDL_Keycode key;
    const char* name;  // as the help names it
    bool repeats;      // held down, it acts again at each of the keyboard's repeats
    const char* help;
    KeyResult (*act)(Session& session);
    // Held with the key: KMOD_CTRL, KMOD_SHIFT (either side's key will do).
    std::uint16_t modifiers = 0;
    // An edit (editing.h), of the object under the pointer or of the file, in place of act.
    KeyResult (*edit)(Session& session, Editing& editing, Pointer pointer) = nullptr;
};

// The key's row, or null when the key does nothing; null too for a held key's repeat when
// the key acts once. A row is for the key with Ctrl held exactly when it names Ctrl; one that
// does not name Shift is for the key with or without Shift, unless the key with Shift has a
// row of its own.
const PreviewKey* previewKey(SDL_Keycode key, bool repeat, std::uint16_t modifiers = 0);

// The keys' lines of the help, two keys a line.
std::string keysHelp();

}  // namespace quenlith::preview
