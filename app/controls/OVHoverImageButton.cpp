/*
 * Swaps the button's image on entry and exit, then tells the delegate if it is still alive, so the
 * delegate finds the new image in place. The tracking area is made in the constructor from the
 * bounds of that moment, so a later resize leaves it unchanged.
 */
#include "app/controls/OVHoverImageButton.h"

#include "platform/ui/Event.h"

OVHoverImageButton::OVHoverImageButton(ui::Rect frame) : ui::Button(frame) {
    mouseTrackingArea_ = std::make_shared<ui::TrackingArea>(
        bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    addTrackingArea(mouseTrackingArea_);
}

OVHoverImageButton::~OVHoverImageButton() {
    removeTrackingArea(mouseTrackingArea_);
}

void OVHoverImageButton::mouseEntered(const ui::Event& event) {
    ui::Button::mouseEntered(event);
    setImage(hoverImage_);
    if (auto delegate = delegate_.lock()) {
        delegate->didMouseEnter();
    }
}

void OVHoverImageButton::mouseExited(const ui::Event& event) {
    ui::Button::mouseExited(event);
    setImage(normalImage_);
    if (auto delegate = delegate_.lock()) {
        delegate->didMouseExit();
    }
}
