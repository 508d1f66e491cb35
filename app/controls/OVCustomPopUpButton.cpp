/*
 * Switches a pop-up's title colour and arrow picture as the pointer comes and goes. The tracking
 * area reports to this view, and both mouse handlers end in applyLook, which restyles the selected
 * item and tells the cell which picture to use.
 */
#include "app/controls/OVCustomPopUpButton.h"

#include "app/controls/OVFont.h"
#include "platform/ui/PopUpButtonItem.h"

#include <algorithm>

OVCustomPopUpButton::OVCustomPopUpButton(ui::Rect frame, bool pullsDown)
    : ui::PopUpButton(frame, std::make_shared<OVCustomPopUpButtoncell>(pullsDown)) {}

OVCustomPopUpButton::~OVCustomPopUpButton() {
    // The area was made with this view as its owner, so it is taken off before the view goes.
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
}

OVCustomPopUpButtoncell* OVCustomPopUpButton::customCell() const {
    return dynamic_cast<OVCustomPopUpButtoncell*>(cell().get());
}

void OVCustomPopUpButton::updateTrackingAreas() {
    ui::PopUpButton::updateTrackingAreas();
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    }
    const auto& areas = trackingAreas();
    // Added only when the list lacks it, so repeated updates do not register it twice.
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

void OVCustomPopUpButton::applyLook(bool hover) {
    ui::TextAttributes attributes;
    // Hover changes the alpha alone, from 0.7 to 1.0.
    attributes.foregroundColor = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, hover ? 1.0 : 0.7);
    attributes.font = OVFont::defaultLightFontWithSize(kFontSize);
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Left);
    attributes.paragraphStyle = style;
    // A pop-up's title is its selected item's.
    if (auto item = selectedItem()) {
        // Only the item selected at this moment is restyled.
        item->setAttributedTitle(ui::AttributedString(titleOfSelectedItem(), attributes));
    }
    if (auto* custom = customCell()) {
        custom->setImageName(hover ? OVCustomPopUpButtoncell::kHoverImage : OVCustomPopUpButtoncell::kNormalImage);
    }
    setNeedsDisplay(true);
}

void OVCustomPopUpButton::mouseEntered(const ui::Event& event) {
    ui::PopUpButton::mouseEntered(event);
    applyLook(true);
}

void OVCustomPopUpButton::mouseExited(const ui::Event& event) {
    ui::PopUpButton::mouseExited(event);
    applyLook(false);
}
