/*
 * Paints the button from its stored settings: clip and background first, then the border, image
 * and title inside that clip. Pointer entry and exit replace the inherited title and image and
 * flip the hover flag, which the next drawing reads to pick the background colour. With
 * shouldBehaveAsNormalButton_ set, drawing goes entirely to the base class, while the event
 * handling here stays in force.
 */
#include "app/controls/OVCustomButton.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

// The area was built with this button as its owner, so it is taken off before the button goes; it
// is null if updateTrackingAreas never ran.
OVCustomButton::~OVCustomButton() {
    if (trackingArea_) {
        removeTrackingArea(trackingArea_);
    }
}

ui::BezierPath OVCustomButton::fillBackground(std::optional<ui::Color> color) const {
    ui::BezierPath path = ui::BezierPath::roundedRect(bounds(), cornerRadius_, cornerRadius_);
    // The clip stays in force after the return, so the caller's stroke, image and title are cut by
    // it too; a stroke along this path shows only its inner half.
    path.addClip();
    if (color) {
        // Painted over what lies below: a clear or translucent background must not cut a hole into the window.
        color->setFill();
        ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    }
    return path;
}

void OVCustomButton::drawRect(const ui::Rect& dirtyRect) {
    if (shouldBehaveAsNormalButton_) {
        ui::Button::drawRect(dirtyRect);
        return;
    }
    ui::Rect b = bounds();
    ui::BezierPath path = fillBackground(isHovered_ && hoverColor_ ? hoverColor_ : backgroundColor_);
    if (strokeColor_) {
        strokeColor_->setStroke();
        path.setLineWidth(strokeWidth_);
        path.stroke();
    }
    ui::AttributedString title = attributedTitle();
    ui::Size titleSize = title.size();
    double titleX = b.origin.x + offset_;
    double titleWidth = b.size.width - 2 * offset_;
    if (auto shown = image()) {
        ui::Size imageSize = shown->size();
        double imageY = (b.size.height - imageSize.height) / 2 + offsetY_;
        double imageX = 0;
        if (isRightAligned_) {
            imageX = b.size.width - (offset_ + imageSize.width + cornerRadius_);
            titleX = offset_ + cornerRadius_;
        } else if (titleSize.width < 1) {
            imageX = std::abs((b.size.width - imageSize.width - titleSize.width) / 2);
            titleX = imageSize.width + imageX + offset_;
        } else if (isOffesetNeeded_) {
            // With offset 8 and a 20-point image, the image starts at 8 and the title at 20 + 24 =
            // 44, a gap of twice the offset.
            imageX = offset_;
            titleX = imageSize.width + 3 * offset_;
        } else {
            titleX = imageSize.width + offset_;
        }
        shown->drawInRect({imageX, imageY, imageSize.width, imageSize.height});
        titleWidth = isOffesetNeeded_ ? b.size.width - titleX : b.size.width;
    }
    double titleY = b.origin.y + (b.size.height - titleSize.height) / 2 + (isMultiLineButton_ ? 1 : 0);
    title.drawInRect({titleX, titleY, titleWidth, titleSize.height});
}

void OVCustomButton::updateTrackingAreas() {
    ui::Button::updateTrackingAreas();
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    }
    const auto& areas = trackingAreas();
    // One area is reused, and added only when it is missing from the list, so repeated calls do
    // not register it twice.
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

void OVCustomButton::mouseEntered(const ui::Event& event) {
    ui::Button::mouseEntered(event);
    if (!shouldHandleHoverState_ || !isEnabled()) {
        return;
    }
    if (hoverImage_) {
        setImage(hoverImage_);
    }
    if (hoverText_) {
        setAttributedTitle(*hoverText_);
    }
    isHovered_ = true;
    display();
}

void OVCustomButton::mouseExited(const ui::Event& event) {
    ui::Button::mouseExited(event);
    if (!shouldHandleHoverState_ || !isEnabled()) {
        return;
    }
    // Nothing saves what was shown before the hover, so a hover image or text needs its normal
    // counterpart to be undone.
    if (normalImage_) {
        setImage(normalImage_);
    }
    if (normalText_) {
        setAttributedTitle(*normalText_);
    }
    isHovered_ = false;
    setNeedsDisplay(true);
}

void OVCustomButton::mouseDown(const ui::Event& event) {
    // The second click of a double click would press the button again.
    if (event.clickCount() >= 2) {
        return;
    }
    ui::Button::mouseDown(event);
}

void OVCustomButton::setEnabled(bool enabled) {
    ui::Button::setEnabled(enabled);
    // This overwrites an alpha set from outside: enabling goes to 1.0, not back to an earlier
    // value.
    setAlphaValue(enabled ? 1.0 : 0.5);
}
