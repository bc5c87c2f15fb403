// The preview's keys, one row each: the help text, the event loop and the rule for a held key
// all read this table. Adding a key is a row here and the Session method it calls.
#pragma once

#include <SDL_keycode.h>

#include <string>

namespace quenlith::preview {

class Session;

// What a key did, for the loop to carry out.
struct KeyResult {
    bool quit = false;       // the preview ends
    bool paceAgain = false;  // a replay's frames are paced from now
    bool reload = false;     // the file is to be read again now
    std::string said;        // a line for stdout, if any
    std::string failed;      // a line for stderr (after the program's name), if any
};

struct PreviewKey {
    SDL_Keycode key;
    const char* name;  // as the help names it
    bool repeats;      // held down, it acts again at each of the keyboard's repeats
    const char* help;
    KeyResult (*act)(Session& session);
};

// The key's row, or null when the key does nothing; null too for a held key's repeat when
// the key acts once.
const PreviewKey* previewKey(SDL_Keycode key, bool repeat);

// The keys' lines of the help, two keys a line.
std::string keysHelp();

}  // namespace quenlith::preview
