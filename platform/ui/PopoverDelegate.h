#pragma once

#include "platform/foundation/NotificationCenter.h"

namespace ui {

class Popover;

// Told about a pop-over's showing and closing; every method has a default. The notifications' object is the
// pop-over.
class PopoverDelegate {
public:
    using Notification = fnd::NotificationCenter::Notification;

    virtual ~PopoverDelegate() = default;
    // Asked before a pop-over closes by itself (a click outside, Escape, performClose); false keeps it open.
    virtual bool popoverShouldClose(Popover&) { return true; }
    virtual void popoverWillShow(const Notification&) {}
    virtual void popoverDidShow(const Notification&) {}
    virtual void popoverWillClose(const Notification&) {}
    virtual void popoverDidClose(const Notification&) {}
};

} // namespace ui
