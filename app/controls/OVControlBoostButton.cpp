/*
 * Passes the pointer's entry on to a delegate, using a tracking area that the constructor adds and
 * the destructor removes.
 */
#include "app/controls/OVControlBoostButton.h"

OVControlBoostButton::OVControlBoostButton(ui::Rect frame) : ui::Button(frame) {
    mouseTrackingArea_ = std::make_shared<ui::TrackingArea>(
        bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    addTrackingArea(mouseTrackingArea_);
}

OVControlBoostButton::~OVControlBoostButton() {
    removeTrackingArea(mouseTrackingArea_);
}

void OVControlBoostButton::mouseEntered(const ui::Event&) {
    // The delegate is held weakly: locking keeps it alive during the call, and without one the
    // event is dropped.
    if (auto delegate = delegate_.lock()) {
        delegate->controlBoostButtonMouseEntered(*this);
    }
}
