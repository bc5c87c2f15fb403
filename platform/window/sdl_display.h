// The SDL side of the window system: real windows, their events, the picture, the box.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct SDL_Window;

namespace quenlith::platform::sdl {

// Opens the display on first use. False, with the reason, when there is none: SDL's
// off-screen and dummy drivers count as none, since a program on them would run unseen.
bool openDisplay(std::string* reason);

// Lets go of the display once the program is done with it (nothing when none was opened).
void closeDisplay();

SDL_Window* createWindow(const std::string& utf8Title, int x, int y, int clientWidth,
                         int clientHeight, bool resizable, std::string* reason);
void destroyWindow(SDL_Window* window);
void showWindow(SDL_Window* window, bool show);

// Calls back for every pending close request, size change and exposure.
struct EventSink {
    virtual ~EventSink() = default;
    virtual void closeRequested(std::uint32_t windowId) = 0;  // 0: every window (a signal)
    virtual void resized(std::uint32_t windowId, int width, int height) = 0;
    virtual void exposed(std::uint32_t windowId) = 0;  // shown again or uncovered: repaint
};
void pumpEvents(EventSink& sink);
std::uint32_t windowId(SDL_Window* window);

// Copies the picture into the client area, stretched to its size.
void blit(SDL_Window* window, const std::uint32_t* pixels, int width, int height);
// Sleeps until the display's next refresh (its reported rate, 60 Hz when unknown).
void waitForRefresh(SDL_Window* window);

// A modal box with one OK button. False when no box could be shown.
bool showMessageBox(const std::string& utf8Text, const std::string& utf8Caption);

}  // namespace quenlith::platform::sdl
