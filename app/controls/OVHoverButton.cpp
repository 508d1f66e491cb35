/*
 * Swaps a button's image by name as the pointer enters and leaves, using one tracking area that is
 * created at the first update and removed in the destructor. Both names are read at the moment of
 * each event, so a renamed picture appears only at the next crossing.
 */
#include "app/controls/OVHoverButton.h"

#include "platform/ui/Image.h"

#include <algorithm>

OVHoverButton::OVHoverButton(ui::Rect frame) : ui::Button(frame) {
    show(normalImageName);
}

OVHoverButton::~OVHoverButton() {
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
}

void OVHoverButton::show(const std::string& name) {
    shownImageName_ = name;
    // A name without a picture leaves the button without an image.
    setImage(ui::Image::named(name));
}

void OVHoverButton::updateTrackingAreas() {
    ui::Button::updateTrackingAreas();
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    }
    const auto& areas = trackingAreas();
    // Updates can come repeatedly, so the area is added only when the view does not already hold
    // it.
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

void OVHoverButton::mouseEntered(const ui::Event& event) {
    ui::Button::mouseEntered(event);
    show(hoverImageName);
}

void OVHoverButton::mouseExited(const ui::Event& event) {
    ui::Button::mouseExited(event);
    show(normalImageName);
}
