/*
 * Fades the title while the pointer is over the button and restores it on exit. The tracking area
 * delivers enter and exit; both handlers rebuild the title from its current text and the untouched
 * `attributes`, so a text changed meanwhile is kept.
 */
#include "app/controls/OVHoverTitleButton.h"

#include <algorithm>

OVHoverTitleButton::~OVHoverTitleButton() {
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
}

void OVHoverTitleButton::updateTrackingAreas() {
    ui::Button::updateTrackingAreas();
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    }
    // Updates can run repeatedly, so the area is added just when the view no longer holds it.
    const auto& areas = trackingAreas();
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

void OVHoverTitleButton::mouseEntered(const ui::Event& event) {
    ui::Button::mouseEntered(event);
    // Works on a copy of `attributes`, not on the shown title, so repeated enters don't compound
    // the fade.
    ui::TextAttributes faded = attributes;
    // Absent colours stay absent: only colours that are there fade.
    if (faded.foregroundColor) {
        faded.foregroundColor = faded.foregroundColor->withAlphaComponent(0.5);
    }
    if (faded.underlineColor) {
        faded.underlineColor = faded.underlineColor->withAlphaComponent(0.5);
    }
    setAttributedTitle(ui::AttributedString(attributedTitle().string(), faded));
}

void OVHoverTitleButton::mouseExited(const ui::Event& event) {
    ui::Button::mouseExited(event);
    setAttributedTitle(ui::AttributedString(attributedTitle().string(), attributes));
}
