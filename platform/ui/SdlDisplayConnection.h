#pragma once

#include <cstdint>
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

    // -1 when the window system offers no descriptor SDL lets us use.
    static int fileDescriptor(SDL_Window* window);
    // The window system's own id of the window (the X window), 0 when there is none.
    static uint64_t nativeHandle(SDL_Window* window);
    // Puts the window above its siblings without asking the window manager for focus, as restacking must: an
    // activating raise would be answered by focus events. False when only SDL's activating raise is available.
    static bool raiseWithoutFocus(SDL_Window* window);
    // The id of a 32-bit visual with alpha on the display of the window, 0 when the server offers none.
    static uint64_t alphaVisualId(SDL_Window* window);
    // Whether a compositing manager blends windows with alpha on the window's screen.
    static bool hasCompositor(SDL_Window* window);
    // Cuts the window to the runs, so that nothing outside them shows where alpha is not blended. False when the
    // display cannot shape windows.
    static bool setShape(SDL_Window* window, const std::vector<Run>& runs);
};

} // namespace ui
