/*
 * Draws a capsule with a text hint that appears while the pointer is over the view, provided the
 * hint is switched on. updateTrackingAreas registers the area, its enter and exit events flip the
 * text field and the drawing flag together, and each flip asks for a redraw that drawRect answers.
 */
#include "app/musicviews/OVFeedbackView.h"

#include "app/controls/OVFont.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace {

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    // The key is itself the English sentence, so it serves as the text when there is no main
    // bundle.
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

} // namespace

OVFeedbackView::OVFeedbackView(ui::Rect frame) : ui::View(frame) {}

void OVFeedbackView::setUpFeedbackText() {
    auto field = textField();
    // The field is held weakly and may be unset or already gone; the methods that use it check for
    // that.
    if (!field) {
        return;
    }
    field->setHidden(true);
    field->setTextColor(ui::Color::whiteColor());
    field->setFont(OVFont::defaultItalicFontWithSize(kTextSize));
    field->setStringValue(localized(kFeedbackText));
}

void OVFeedbackView::mouseEntered(const ui::Event& event) {
    ui::View::mouseEntered(event);
    if (!shouldShowFeedback_) {
        return;
    }
    if (auto field = textField()) {
        field->setHidden(false);
    }
    shouldDrawFeedback_ = true;
    setNeedsDisplayInRect(bounds());
}

void OVFeedbackView::mouseExited(const ui::Event& event) {
    ui::View::mouseExited(event);
    if (!shouldShowFeedback_) {
        return;
    }
    if (auto field = textField()) {
        field->setHidden(true);
    }
    shouldDrawFeedback_ = false;
    setNeedsDisplayInRect(bounds());
}

void OVFeedbackView::updateTrackingAreas() {
    ui::View::updateTrackingAreas();
    if (!shouldShowFeedback_) {
        return;
    }
    // One area over the bounds of the first switch-on; a later resize leaves it as it was.
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    }
    const auto& areas = trackingAreas();
    // This method can run many times, so the area is added only when the view does not already
    // list it.
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

void OVFeedbackView::drawRect(const ui::Rect& dirtyRect) {
    // Half the height makes the ends semicircles: a view 40 high gets corners of radius 20.
    const double radius = frame().height() / 2;
    ui::BezierPath capsule = ui::BezierPath::roundedRect(bounds(), radius, radius);
    if (shouldDrawFeedback_) {
        kCapsuleFill.setFill();
        capsule.fill();
        capsule.setLineWidth(kCapsuleStrokeWidth);
        kCapsuleStroke.setStroke();
        capsule.stroke();
    } else {
        ui::Color::clear().setFill();
        capsule.fill();
    }
    // Called last so that whatever the base class draws lies over the capsule.
    ui::View::drawRect(dirtyRect);
}
