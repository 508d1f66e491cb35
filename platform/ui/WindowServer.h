#pragma once

#include "platform/ui/Cursor.h"
#include "platform/ui/Point.h"
#include "platform/ui/Screen.h"

#include <optional>
#include <string>
#include <vector>

namespace ui {

class Application;
class Window;

// The connection to whatever shows windows: a real display or nothing at all. Windows tell it what changed; it
// delivers input to Application::sendEvent with locations converted to the platform's y-up coordinates. This is the
// one place where the window system's top-left coordinates meet ours.
class WindowServer {
public:
    virtual ~WindowServer() = default;

    virtual std::string name() const = 0;
    virtual std::vector<Screen> screens() const = 0;
    // The application is ready: register run-loop sources.
    virtual void attach(Application&) {}

    // A window came on screen (first time: create its native counterpart) or went off it.
    virtual void windowOrdered(Window& window, bool onScreen) = 0;
    virtual void windowDestroyed(Window& window) = 0;
    virtual void windowFrameChanged(Window& window) = 0;
    // Title, level, alpha, style or opacity changed.
    virtual void windowPropertiesChanged(Window& window) = 0;
    virtual void windowMadeKey(Window& window) = 0;
    virtual void windowMiniaturized(Window& window, bool miniaturized) = 0;
    // The window's backing store was redrawn.
    virtual void present(Window& window) = 0;
    // Whether the see-through parts of a window that is not opaque show what lies behind it (a compositor blends
    // them). Without that they show black or are cut away where less than half covered.
    virtual bool supportsPerPixelTransparency(const Window&) const { return true; }
    // The scale of a window on screen where the window system settles it (the monitor it was last placed on);
    // nullopt to take its screen's.
    virtual std::optional<double> backingScaleFactor(const Window&) const { return std::nullopt; }

    virtual void setCursor(Cursor::Kind kind) = 0;
    virtual Point mouseLocation() const = 0;
    // A point the desktop gives in pixels from the top-left of the primary monitor (a tray's click), in screen
    // coordinates; nullopt when it lies on no screen. Here pixels are points and the first screen is the primary.
    virtual std::optional<Point> pointAtScreenPixel(int x, int y) const {
        auto all = screens();
        if (all.empty()) {
            return std::nullopt;
        }
        Point p(x, all.front().frame().maxY() - y);
        for (const Screen& s : all) {
            Rect f = s.frame();
            if (p.x >= f.minX() && p.x < f.maxX() && p.y > f.minY() && p.y <= f.maxY()) {
                return p;
            }
        }
        return std::nullopt;
    }
    // Gives the keyboard to a window of ours that the window manager does not manage (a menu), where the window
    // system allows it.
    virtual void giveKeyboardFocus(Window&) {}
    // Bring the application's windows forward.
    virtual void activate() {}
    // Whether new windows appear in the task bar.
    virtual void setShowsInTaskbar(bool) {}
    // The alert sound: a refused keystroke, an impossible request.
    virtual void beep() {}
};

} // namespace ui
