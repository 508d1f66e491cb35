/*
 * Turns pointer events into a hover state and a notice to the delegate. A tracking area over the
 * button's bounds, rebuilt on each resize, asks for the enter and exit events. Each handler runs
 * the base button's, tells the delegate if it still exists, then changes the state through the
 * virtual setMouseHover, where a subclass can alter what hovering does.
 */
#include "app/controls/OVAbstractHoverButton.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

OVAbstractHoverButton::OVAbstractHoverButton(ui::Rect frame) : ui::Button(frame) {
    // A virtual call in a constructor stays at this class, so a subclass that needs its own
    // version run has to call it from its own constructor, as HelpButton does.
    setMouseHover(false);
    ov_updateTrackingArea();
}

OVAbstractHoverButton::~OVAbstractHoverButton() {
    if (mouseTrackingArea_) {
        removeTrackingArea(mouseTrackingArea_);
    }
}

void OVAbstractHoverButton::setMouseHover(bool hover) {
    if (hover != mouseHover_) {
        mouseHover_ = hover;
        setNeedsDisplay(true);
    }
}

void OVAbstractHoverButton::ov_updateTrackingArea() {
    if (mouseTrackingArea_) {
        removeTrackingArea(mouseTrackingArea_);
    }
    mouseTrackingArea_ = std::make_shared<ui::TrackingArea>(
        bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    addTrackingArea(mouseTrackingArea_);
}

void OVAbstractHoverButton::setFrameSize(ui::Size size) {
    // The base goes first so that bounds() already has the new size when the area is rebuilt.
    ui::Button::setFrameSize(size);
    ov_updateTrackingArea();
}

void OVAbstractHoverButton::viewDidUnhide() {
    setMouseHover(false);
}

void OVAbstractHoverButton::mouseEntered(const ui::Event& event) {
    ui::Button::mouseEntered(event);
    if (auto delegate = delegate_.lock()) {
        // The delegate is told before the state changes, so mouseHover() still gives the old value
        // during this call.
        delegate->mouseDidEnter();
    }
    setMouseHover(true);
}

void OVAbstractHoverButton::mouseExited(const ui::Event& event) {
    ui::Button::mouseExited(event);
    if (auto delegate = delegate_.lock()) {
        delegate->mouseDidExit();
    }
    setMouseHover(false);
}

bool OVAbstractHoverButton::allowsVibrancy() const {
    auto application = ui::Application::sharedPointer();
    return !(application && application->accessibilityDisplayShouldReduceTransparency());
}
