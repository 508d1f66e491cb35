#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Rect.h"

namespace ui {

class Window;

// Told about a window's life; every method has a default, so delegates implement only what they need. The
// notification's object is the window.
class WindowDelegate {
public:
    using Notification = fnd::NotificationCenter::Notification;

    virtual ~WindowDelegate() = default;

    // Asked when the user (or performClose) closes the window; false keeps it open.
    virtual bool windowShouldClose(Window& window);
    virtual void windowWillClose(const Notification&) {}
    virtual void windowWillMiniaturize(const Notification&) {}
    virtual void windowDidMiniaturize(const Notification&) {}
    virtual void windowDidBecomeKey(const Notification&) {}
    virtual void windowDidResignKey(const Notification&) {}
    virtual void windowDidBecomeMain(const Notification&) {}
    virtual void windowDidResignMain(const Notification&) {}
    virtual void windowDidMove(const Notification&) {}
    virtual void windowDidResize(const Notification&) {}
    // Where a sheet attaches; the default keeps the proposed rectangle.
    virtual Rect windowWillPositionSheet(Window& window, const Rect& rect);
};

} // namespace ui
