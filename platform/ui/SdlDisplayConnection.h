#pragma once

struct SDL_Window;

namespace ui {

// The socket of the display connection behind an SDL window, so the run loop can wait on it. Kept apart because
// the X11 headers it needs define macros (Status, Bool, None…) that clash with ordinary names.
class SdlDisplayConnection {
public:
    // -1 when the window system offers no descriptor SDL lets us use.
    static int fileDescriptor(SDL_Window* window);
};

} // namespace ui
