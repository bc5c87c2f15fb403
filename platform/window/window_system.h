// Inside the window system: what the device needs to show frames in a window.
#pragma once

#include <windows.h>

#include <cstdint>

namespace quenlith::platform {

// Shows a width x height ARGB picture in the window's client area, stretched to fit, and
// waits for the display's next refresh (not when headless). unchanged: the same picture as
// the last one presented to this window, which is then copied again only if the window
// was exposed, resized or shown since.
void presentToWindow(HWND window, const std::uint32_t* pixels, int width, int height,
                     bool unchanged);

bool isWindow(HWND window);

// Lets go of the display, if one was opened, once the program has returned.
void closeDisplay();

// Records the calling thread's last error with a text that FormatMessageA gives back.
void setLastError(DWORD code, const char* text);

}  // namespace quenlith::platform
