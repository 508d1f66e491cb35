#pragma once

// The built program's main window on a private X display, clicked where a user clicks it. Headers only, for the
// end-to-end tests.

#include "platform/ui/testsupport/XvfbDisplay.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace directortest {

// The program's visible main window; empty when there is none.
inline std::string visibleMainWindow(const ui::test::XvfbDisplay& display) {
    return display.visibleWindow("orvo3d", "Orvo 3D");
}

// A left click at a point of the window, in its own coordinates.
inline void clickInWindow(const ui::test::XvfbDisplay& display, const std::string& window, int x, int y) {
    display.run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

// Where a window stands on the screen and how large it is, as xdotool reports it.
struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowFrame&) const = default;
};

// None when xdotool cannot tell (the window is gone, or not yet mapped).
inline std::optional<WindowFrame> frameOf(const ui::test::XvfbDisplay& display, const std::string& window) {
    std::istringstream printed(display.run({"xdotool", "getwindowgeometry", "--shell", window}));
    WindowFrame frame;
    int found = 0;
    for (std::string line; std::getline(printed, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        int* field = name == "X"        ? &frame.x
                     : name == "Y"      ? &frame.y
                     : name == "WIDTH"  ? &frame.width
                     : name == "HEIGHT" ? &frame.height
                                        : nullptr;
        if (field) {
            *field = value;
            ++found;
        }
    }
    if (found < 4 || frame.width <= 0 || frame.height <= 0) {
        return std::nullopt;
    }
    return frame;
}

// A left click at a point given from the window's bottom-right corner, as the alert windows lay out their buttons,
// once two looks in a row find the window at the same place and size: a window just shown may still be placed or
// sized, and a click sent then lands elsewhere. False when it never held still within the bound.
inline bool clickFromBottomRight(const ui::test::XvfbDisplay& display, const std::string& window, int fromRight,
                                 int fromBottom) {
    std::optional<WindowFrame> before;
    return ui::test::XvfbDisplay::waitFor([&] {
        const std::optional<WindowFrame> frame = frameOf(display, window);
        const bool still = frame && before && *frame == *before;
        before = frame;
        if (still) {
            // Once the pointer is there: a click sent while it still moves lands where it was.
            display.run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(frame->width - fromRight),
                         std::to_string(frame->height - fromBottom), "click", "1"});
        }
        return still;
    });
}

// The window manager's stacking order of the managed windows, bottom first, as decimal window ids.
inline std::vector<std::string> stackingOrder(const ui::test::XvfbDisplay& display) {
    const std::string listed = display.run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    std::vector<std::string> stacking;
    for (size_t at = listed.find("0x"); at != std::string::npos; at = listed.find("0x", at + 2)) {
        stacking.push_back(std::to_string(std::stoul(listed.substr(at), nullptr, 16)));
    }
    return stacking;
}

// Whether the window manager stacks `upper` above `lower`; false when it manages either not.
inline bool stacksAbove(const ui::test::XvfbDisplay& display, const std::string& upper, const std::string& lower) {
    const std::vector<std::string> stacking = stackingOrder(display);
    const auto up = std::find(stacking.begin(), stacking.end(), upper);
    const auto down = std::find(stacking.begin(), stacking.end(), lower);
    return up != stacking.end() && down != stacking.end() && up > down;
}

} // namespace directortest
