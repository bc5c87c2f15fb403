// x11_probe: finds a top-level window by title on $DISPLAY and reports on it, as a window
// manager or a user's screenshot would see it. The title "@dialog" finds a message box.
//   x11_probe wait TITLE SECONDS      prints "WIDTH HEIGHT" of the window's client area
//   x11_probe title TITLE             prints the window's whole title (TITLE "PREFIX*" finds
//                                     the window by the start of its title)
//   x11_probe pixel TITLE X Y         prints the RGB of a client-area pixel as RRGGBB
//   x11_probe close TITLE             sends WM_DELETE_WINDOW, as a close button does
//   x11_probe resize TITLE W H        resizes the window, as a user's drag does
//   x11_probe unmap|map TITLE         hides and shows it again, as minimising and restoring do
//   x11_probe shot TITLE FILE         writes the client area as a binary PPM
//   x11_probe move TITLE X Y          moves the pointer to a client-area pixel
//   x11_probe click TITLE X Y         moves the pointer to a client-area pixel and clicks
//                                     the left button there (events sent to the window)
//   x11_probe press TITLE X Y         the same click by the server's own input (XTest), as a
//                                     hand on the mouse gives it: a window manager sees it
//                                     first and may hold it (a click that gives the focus)
//   x11_probe managed SECONDS         waits until a window manager runs on the display (it has
//                                     named its window on the root: _NET_SUPPORTING_WM_CHECK)
//   x11_probe framed TITLE SECONDS    waits until a window manager has put the window in a
//                                     frame of its own
//   x11_probe key TITLE KEYSYM        gives the window the focus and presses and releases a
//                                     key (an X keysym name: r, space, Left, Escape)
//   x11_probe chord TITLE KEYS X Y    the pointer to a client-area pixel, the focus to the
//                                     window, then keys by the server's own input (XTest):
//                                     KEYS such as Control_L+Shift_L+z, each held in turn
//                                     and let go in the reverse order
//   x11_probe drag TITLE X0 Y0 X1 Y1 [STEPS [HOLD]]
//                                     by the server's own input: the left button pressed
//                                     at (X0, Y0), the pointer moved to (X1, Y1) in STEPS
//                                     moves (default 8) 10 ms apart, released there after
//                                     HOLD seconds (default 0)
//   x11_probe wheel TITLE X Y up|down [KEYSYM]
//                                     one step of the wheel over (X, Y), with KEYSYM (such
//                                     as Shift_L) held, by the server's own input
//   x11_probe churn TITLE SECONDS     shows a window titled TITLE and, around it, creates and
//                                     destroys windows as a starting program may
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string titleOf(Display* display, Window window) {
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// "@dialog" stands for the window a message box opens: one of dialog type, whatever its title.
bool isDialog(Display* display, Window window) {
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, type, 0, 16, False, XA_ATOM, &actual, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == dialog;
        XFree(data);
    }
    return found;
}

// A title ending in '*' matches every title that starts with what comes before it.
bool matches(Display* display, Window window, const std::string& title) {
    if (title == "@dialog") return isDialog(display, window);
    const std::string actual = titleOf(display, window);
    if (!title.empty() && title.back() == '*')
        return actual.compare(0, title.size() - 1, title, 0, title.size() - 1) == 0;
    return actual == title;
}

bool gAnyState = false;  // also windows that are not mapped

// Programs create and destroy short-lived windows while they start (Wine does), so a window
// seen in one request may be gone by the next. Xlib's default handler would end the probe
// for that; a vanished window is simply not the one we look for.
XID gFailedResource = 0;
int ignoreVanishedWindows(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadMatch ||
        error->error_code == BadDrawable) {
        gFailedResource = error->resourceid;
        return 0;
    }
    char text[256];
    XGetErrorText(error->display, error->error_code, text, sizeof(text));
    std::fprintf(stderr, "x11_probe: X error: %s (request %d)\n", text, error->request_code);
    std::exit(2);
}

Window find(Display* display, Window root, const std::string& title) {
    Window parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (matches(display, children[i], title) &&
            XGetWindowAttributes(display, children[i], &attributes) &&
            (gAnyState || attributes.map_state == IsViewable))
            found = children[i];
        else
            found = find(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

Window waitFor(Display* display, const std::string& title, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        Window w = find(display, DefaultRootWindow(display), title);
        if (w != 0) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

int churn(Display* display, const std::string& title, double seconds) {
    const Window root = DefaultRootWindow(display);
    const Window target = XCreateSimpleWindow(display, root, 0, 0, 64, 64, 0, 0, 0);
    XStoreName(display, target, title.c_str());
    XMapWindow(display, target);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        Window passing[16];
        for (Window& w : passing) {
            w = XCreateSimpleWindow(display, root, 0, 0, 8, 8, 0, 0, 0);
            XStoreName(display, w, "passing");
            XMapWindow(display, w);
        }
        // Above the passing windows, so that a walk meets them first.
        XRaiseWindow(display, target);
        XFlush(display);
        for (Window w : passing) XDestroyWindow(display, w);
        XFlush(display);
    }
    XCloseDisplay(display);
    return 0;
}

int managed(Display* display, double seconds) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        const bool named =
            XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            count == 1;
        if (data != nullptr) XFree(data);
        if (named) break;
        if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "x11_probe: no window manager runs\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x11_probe: no display\n");
        return 2;
    }
    if (std::string(argv[1]) == "churn" && argc == 4)
        return churn(display, argv[2], std::atof(argv[3]));
    if (std::string(argv[1]) == "managed") return managed(display, std::atof(argv[2]));
    XSetErrorHandler(ignoreVanishedWindows);
    const std::string command = argv[1], title = argv[2];
    gAnyState = command == "map";
    const Window window =
        waitFor(display, title, command == "wait" && argc > 3 ? std::atof(argv[3]) : 5.0);
    if (window == 0) {
        std::fprintf(stderr, "x11_probe: no window titled %s\n", title.c_str());
        XCloseDisplay(display);
        return 1;
    }
    gFailedResource = 0;
    if (command == "wait") {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes)) return 1;
        std::printf("%d %d\n", attributes.width, attributes.height);
    } else if (command == "title") {
        std::printf("%s\n", titleOf(display, window).c_str());
    } else if (command == "pixel" && argc == 5) {
        XImage* image = XGetImage(display, window, std::atoi(argv[3]), std::atoi(argv[4]), 1, 1,
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return 1;
        std::printf("%06lx\n", XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
    } else if (command == "close") {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    } else if (command == "resize" && argc == 5) {
        XResizeWindow(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
        XFlush(display);
    } else if (command == "shot" && argc == 4) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes)) return 1;
        XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return 1;
        std::FILE* out = std::fopen(argv[3], "wb");
        if (out == nullptr) return 1;
        std::fprintf(out, "P6\n%d %d\n255\n", attributes.width, attributes.height);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                              static_cast<unsigned char>(p >> 8),
                                              static_cast<unsigned char>(p)};
                std::fwrite(rgb, 1, 3, out);
            }
        std::fclose(out);
        XDestroyImage(image);
    } else if (command == "move" && argc == 5) {
        XWarpPointer(display, None, window, 0, 0, 0, 0, std::atoi(argv[3]), std::atoi(argv[4]));
        XSync(display, False);
    } else if (command == "click" && argc == 5) {
        const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        // The pointer really moves there, so the window hears of it as of a user's hand;
        // the press follows once it has.
        XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent event = {};
            event.xbutton.type = type;
            event.xbutton.window = window;
            event.xbutton.root = DefaultRootWindow(display);
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            XSendEvent(display, window, True,
                       type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XFlush(display);
    } else if (command == "framed" && argc == 4) {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[3]));
        for (;;) {
            Window root, parent, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 1;
            if (children != nullptr) XFree(children);
            if (parent != root) break;
            if (std::chrono::steady_clock::now() > end) {
                std::fprintf(stderr, "x11_probe: no window manager framed %s\n", title.c_str());
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } else if (command == "press" && argc == 5) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), std::atoi(argv[3]),
                              std::atoi(argv[4]), &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        XFlush(display);
    } else if (command == "drag" && argc >= 7) {
        const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]);
        const int x1 = std::atoi(argv[5]), y1 = std::atoi(argv[6]);
        const int steps = argc > 7 ? std::max(1, std::atoi(argv[7])) : 8;
        const double hold = argc > 8 ? std::atof(argv[8]) : 0.0;
        auto moveTo = [&](int x, int y) {
            int rootX = 0, rootY = 0;
            Window child;
            XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                                  &child);
            XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
            XSync(display, False);
        };
        moveTo(x0, y0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XSync(display, False);
        for (int i = 1; i <= steps; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            moveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(hold));
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        XFlush(display);
    } else if (command == "wheel" && argc >= 6) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), std::atoi(argv[3]),
                              std::atoi(argv[4]), &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        const KeyCode held = argc > 6 ? XKeysymToKeycode(display, XStringToKeysym(argv[6])) : 0;
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (held != 0) XTestFakeKeyEvent(display, held, True, CurrentTime);
        const unsigned button = std::string(argv[5]) == "up" ? 4 : 5;
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        if (held != 0) XTestFakeKeyEvent(display, held, False, CurrentTime);
        XFlush(display);
    } else if (command == "chord" && argc == 6) {
        std::vector<KeyCode> codes;
        for (std::string keys = argv[3]; !keys.empty();) {
            const std::size_t plus = keys.find('+');
            const std::string name = keys.substr(0, plus);
            keys = plus == std::string::npos ? "" : keys.substr(plus + 1);
            const KeySym symbol = XStringToKeysym(name.c_str());
            const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode(display, symbol) : 0;
            if (code == 0) {
                std::fprintf(stderr, "x11_probe: no key %s\n", name.c_str());
                return 2;
            }
            codes.push_back(code);
        }
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), std::atoi(argv[4]),
                              std::atoi(argv[5]), &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            XTestFakeKeyEvent(display, *code, False, CurrentTime);
        XFlush(display);
    } else if (command == "key" && argc == 4) {
        const KeySym symbol = XStringToKeysym(argv[3]);
        const KeyCode code = symbol != NoSymbol ? XKeysymToKeycode(display, symbol) : 0;
        if (code == 0) {
            std::fprintf(stderr, "x11_probe: no key %s\n", argv[3]);
            return 2;
        }
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int type : {KeyPress, KeyRelease}) {
            XEvent event = {};
            event.xkey.type = type;
            event.xkey.window = window;
            event.xkey.root = DefaultRootWindow(display);
            event.xkey.keycode = code;
            event.xkey.same_screen = True;
            XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       &event);
        }
        XFlush(display);
    } else if (command == "map") {
        XMapWindow(display, window);
        XFlush(display);
    } else if (command == "unmap") {
        XUnmapWindow(display, window);
        XFlush(display);
    } else {
        return 2;
    }
    XSync(display, False);
    if (gFailedResource == window) {
        std::fprintf(stderr, "x11_probe: the window titled %s went away\n", title.c_str());
        return 1;
    }
    XCloseDisplay(display);
    return 0;
}
