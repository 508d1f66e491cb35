#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;

namespace ui {

// What SDL does not offer about the display connection behind its windows: the socket the run loop waits on,
// restacking without asking for focus, and the visual with an alpha channel. Kept apart because the X11 headers
// it needs define macros (Status, Bool, None…) that clash with ordinary names. Xlib is reached through the copy
// SDL has already loaded, so nothing more is linked.
class SdlDisplayConnection {
public:
    // A horizontal run of pixels of one row, top-left origin.
    struct Run {
        int y = 0;
        int x = 0;
        int width = 0;
        bool operator==(const Run&) const = default;
    };

    // A monitor as the window system lays out its screen: pixels, top-left origin.
    struct Monitor {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool primary = false;
        std::string name;
        // The physical size the monitor reports; 0 when it reports none.
        int widthMillimetres = 0;
        int heightMillimetres = 0;
    };

    // The monitors of the X screen (RandR), primary first, asked over a short-lived connection of our own: one X
    // screen may span several monitors that SDL sees as one display. Empty off X11 or without RandR 1.5.
    static std::vector<Monitor> monitors();
    // -1 when the window system offers no descriptor SDL lets us use.
    static int fileDescriptor(SDL_Window* window);
    // The window system's own id of the window (the X window), 0 when there is none.
    static uint64_t nativeHandle(SDL_Window* window);
    // Where the pointer is now on the root window (top-left origin, pixels), asked of the server itself: SDL's
    // global mouse state may answer from a cache while one of its windows has the pointer. False off X11.
    static bool pointerOnRoot(SDL_Window* window, int* x, int* y);
    // Puts the window above its siblings without asking the window manager for focus, as restacking must: an
    // activating raise would be answered by focus events. False when only SDL's activating raise is available.
    static bool raiseWithoutFocus(SDL_Window* window);
    // Rings the display's bell at the server's own volume (the desktop may play its alert sound instead). False
    // off X11.
    static bool bell(SDL_Window* window);
    // The id of a 32-bit visual with alpha for a new window, 0 when no compositing manager would blend it or the
    // server offers none. `window` names the connection to ask; with none yet (the program's first window is a
    // menu), a short-lived connection of our own asks, as visual ids are the same on every connection.
    static uint64_t compositedAlphaVisualId(SDL_Window* window);
    // The X resource database the desktop published (the root window's RESOURCE_MANAGER), read over a short-lived
    // connection of our own; nullopt off X11 or when there is none.
    static std::optional<std::string> resourceDatabase();
    // Cuts the window to the runs, so that nothing outside them shows where alpha is not blended. False when the
    // display cannot shape windows.
    static bool setShape(SDL_Window* window, const std::vector<Run>& runs);
};

} // namespace ui
