#pragma once

#include "platform/foundation/Process.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::test {

// A private X server for on-screen tests: `Xvfb :N` (and a window manager on it when asked) started from an
// argument vector on a display number no other server holds, with DISPLAY pointed at it for the test's lifetime.
// Waits are polls for a condition with a generous bound, never sleeps for a guessed time.
class XvfbDisplay {
public:
    enum class WindowManager { None, Openbox };

    // Whether Xvfb (and the window manager, when one is wanted) can be started here.
    static bool installed(WindowManager manager);
    // Why a test must skip, or fail: with CI=true in the environment a missing server is a failure.
    static bool missingIsFailure();
    // nullptr with the reason in *why when the server does not come up.
    static std::unique_ptr<XvfbDisplay> start(WindowManager manager, std::string* why);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return name_; }
    // Runs an X client (xprop, xdotool) on this display and answers what it printed; empty when it failed.
    std::string run(std::vector<std::string> arguments) const;
    // The id of a visible window of that class with that title, as xdotool names it; empty when there is none. The
    // title is read per window: xdotool's title search misses titles set only as UTF-8.
    std::string visibleWindow(const std::string& className, const std::string& title) const;
    // Binds keysyms ("ntilde", "dead_acute", "Multi_key") to spare key codes for good, so that xdotool presses
    // them as real keys instead of remapping a key for a moment, which races with the client reading the map.
    bool mapKeys(const std::vector<std::string>& keysyms) const;
    // Takes the compositing-manager selection of screen 0 for the display's lifetime, so that clients believe a
    // compositor blends windows with alpha (none really does: pixels show unblended).
    bool claimCompositorSelection() const;
    // Starts a real compositing manager (xcompmgr) on the display for its lifetime, so that windows with alpha are
    // blended with what lies below them. False when none is installed or it does not take the display.
    static bool compositorInstalled();
    bool startCompositor();
    // Publishes an X resource database on the root window, as a desktop's settings daemon or xrdb does.
    bool setResources(const std::string& text) const;
    // Splits the screen into monitors as `xrandr --setmonitor` does (pixels, top-left origin; the first is primary).
    struct Monitor {
        std::string name;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        // The resolution its physical size gives it.
        int dpi = 96;
    };
    bool setMonitors(const std::vector<Monitor>& monitors) const;
    // What xwininfo tells about a window: its depth and its upper-left corner on the root window.
    struct WindowInfo {
        int depth = 0;
        int x = 0;
        int y = 0;
    };
    std::optional<WindowInfo> windowInfo(uint64_t window) const;
    // Fills the root window with a colour (0xRRGGBB), so that a window's first drawing stands out from it.
    bool paintRoot(uint32_t rgb) const;
    // The colour on screen at a point of the root window (top-left origin), 0xRRGGBB.
    uint32_t pixelAt(int x, int y) const;
    // The colours of a rectangle of the root window, row by row (0xRRGGBB); empty when it cannot be read.
    std::vector<uint32_t> pixelsIn(int x, int y, int width, int height) const;
    // Saves a rectangle of the screen as a PNG, for a person to look at what a test saw.
    bool writePNG(int x, int y, int width, int height, const std::string& path) const;
    // Polls `condition` (running `pump` before each look) until it holds or about 20 seconds pass.
    static bool waitFor(const std::function<bool()>& condition, const std::function<void()>& pump = {});

private:
    XvfbDisplay() = default;
    bool managerFramesAWindow() const;

    std::string name_;
    std::string oldDisplay_;
    bool hadDisplay_ = false;
    std::shared_ptr<fnd::Process> server_;
    std::shared_ptr<fnd::Process> manager_;
    std::shared_ptr<fnd::Process> compositor_;
    void* connection_ = nullptr;
};

} // namespace ui::test

// Skips the test when no X server can be started, or fails it where CI requires on-screen tests to run.
#define ORVO_SKIP_WITHOUT_XVFB(manager)                                                                                \
    do {                                                                                                               \
        if (!::ui::test::XvfbDisplay::installed(manager)) {                                                            \
            if (::ui::test::XvfbDisplay::missingIsFailure()) {                                                         \
                FAIL() << "Xvfb or the window manager is not installed, and CI=true requires on-screen tests";         \
            }                                                                                                          \
            GTEST_SKIP() << "Xvfb or the window manager is not installed: on-screen test skipped";                     \
        }                                                                                                              \
    } while (false)
