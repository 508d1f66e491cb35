/*
 * Builds input events and answers questions about them. Each factory starts from an event of the
 * given type, fills in the fields that its kind uses, stamps it with the current clock and leaves
 * the rest at their defaults. Window look-up, monitors and the pointer position are passed on to
 * the shared Application, so an event itself keeps only a window number.
 */
#include "platform/ui/Event.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/TrackingArea.h"

namespace ui {

Event Event::mouseEvent(Type type, Point locationInWindow, int windowNumber, uint64_t modifierFlags, int clickCount) {
    Event e(type);
    e.location_ = locationInWindow;
    e.windowNumber_ = windowNumber;
    e.modifierFlags_ = modifierFlags;
    e.clickCount_ = clickCount;
    e.timestamp_ = fnd::Clock::current()->now();
    // The button follows from the type alone; left-button, moved and other types keep the default
    // 0.
    switch (type) {
    case Type::RightMouseDown:
    case Type::RightMouseUp:
    case Type::RightMouseDragged:
        e.buttonNumber_ = 1;
        break;
    case Type::OtherMouseDown:
    case Type::OtherMouseUp:
    case Type::OtherMouseDragged:
        e.buttonNumber_ = 2;
        break;
    default:
        break;
    }
    return e;
}

Event Event::keyEvent(Type type, uint16_t keyCode, std::string characters, std::string charactersIgnoringModifiers,
                      int windowNumber, uint64_t modifierFlags, bool isARepeat) {
    Event e(type);
    e.keyCode_ = keyCode;
    e.characters_ = std::move(characters);
    e.charactersIgnoringModifiers_ = std::move(charactersIgnoringModifiers);
    e.windowNumber_ = windowNumber;
    e.modifierFlags_ = modifierFlags;
    e.isARepeat_ = isARepeat;
    e.timestamp_ = fnd::Clock::current()->now();
    return e;
}

Event Event::scrollEvent(Point locationInWindow, double deltaX, double deltaY, bool precise, int windowNumber,
                         uint64_t modifierFlags) {
    Event e(Type::ScrollWheel);
    e.location_ = locationInWindow;
    e.scrollX_ = deltaX;
    e.scrollY_ = deltaY;
    e.precise_ = precise;
    e.windowNumber_ = windowNumber;
    e.modifierFlags_ = modifierFlags;
    e.timestamp_ = fnd::Clock::current()->now();
    return e;
}

Event Event::auxControlButtonEvent(uint16_t keyCode, bool down, bool isARepeat, uint64_t modifierFlags) {
    Event e(Type::SystemDefined);
    e.subtype_ = kAuxControlButtonsSubtype;
    // The key code is widened to 64 bits before the shift, so a large code cannot overflow an int.
    // For example, kAuxKeyPlay (16) going down gives 0x100A00, and 0x100A01 when it is a repeat.
    e.data1_ = (int64_t{keyCode} << 16) | ((down ? kAuxKeyDownState : kAuxKeyUpState) << 8) | (isARepeat ? 1 : 0);
    e.modifierFlags_ = modifierFlags;
    e.timestamp_ = fnd::Clock::current()->now();
    return e;
}

// Looked up by number on each call, so the answer can change during the event's life.
Window* Event::window() const {
    return Application::shared().windowWithWindowNumber(windowNumber_);
}

// Without a tracking area this answers the null value, so callers need not check for one first.
const fnd::Value& Event::userData() const {
    return trackingArea_ ? trackingArea_->userInfo() : fnd::Value::null();
}

uint64_t Event::addLocalMonitorForEventsMatchingMask(uint64_t mask, LocalMonitor handler) {
    return Application::shared().addLocalMonitor(mask, std::move(handler));
}

uint64_t Event::addGlobalMonitorForEventsMatchingMask(uint64_t mask, GlobalMonitor handler) {
    return Application::shared().addGlobalMonitor(mask, std::move(handler));
}

// Takes ids from both local and global monitors; the caller need not say which kind it was.
void Event::removeMonitor(uint64_t monitor) {
    Application::shared().removeMonitor(monitor);
}

Point Event::mouseLocation() {
    return Application::shared().mouseLocation();
}

} // namespace ui
