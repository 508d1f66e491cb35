#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Rect.h"

#include <cstdint>

namespace ui {

class Responder;

// A region of a view that reports the pointer entering, leaving and moving to its owner. The rectangle is in the
// view's coordinates; the owner is not owned and must outlive the area's registration.
class TrackingArea {
public:
    static constexpr uint32_t kMouseEnteredAndExited = 0x01;
    static constexpr uint32_t kMouseMoved = 0x02;
    static constexpr uint32_t kCursorUpdate = 0x04;
    static constexpr uint32_t kActiveWhenFirstResponder = 0x10;
    static constexpr uint32_t kActiveInKeyWindow = 0x20;
    static constexpr uint32_t kActiveInActiveApp = 0x40;
    static constexpr uint32_t kActiveAlways = 0x80;
    static constexpr uint32_t kAssumeInside = 0x100;
    // Track the view's visible rectangle, whatever `rect` says.
    static constexpr uint32_t kInVisibleRect = 0x200;
    static constexpr uint32_t kEnabledDuringMouseDrag = 0x400;

    TrackingArea(Rect rect, uint32_t options, Responder* owner, fnd::Value userInfo = {})
        : rect_(rect), options_(options), owner_(owner), userInfo_(std::move(userInfo)),
          inside_((options & kAssumeInside) != 0) {}

    Rect rect() const { return rect_; }
    uint32_t options() const { return options_; }
    Responder* owner() const { return owner_; }
    const fnd::Value& userInfo() const { return userInfo_; }

    // Whether the pointer was last seen inside; kept by the window.
    bool isInside() const { return inside_; }
    void setInside(bool inside) { inside_ = inside; }

private:
    Rect rect_;
    uint32_t options_;
    Responder* owner_;
    fnd::Value userInfo_;
    bool inside_;
};

} // namespace ui
