#pragma once

// The built program's main window on a private X display, clicked where a user clicks it. Headers only, for the
// end-to-end tests.

#include "platform/ui/testsupport/XvfbDisplay.h"

#include <string>

namespace directortest {

// The program's visible main window; empty when there is none.
inline std::string visibleMainWindow(const ui::test::XvfbDisplay& display) {
    return display.visibleWindow("orvo3d", "Orvo 3D");
}

// A left click at a point of the window, in its own coordinates.
inline void clickInWindow(const ui::test::XvfbDisplay& display, const std::string& window, int x, int y) {
    display.run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

} // namespace directortest
