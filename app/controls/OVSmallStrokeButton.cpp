/*
 * Paints a rounded button whose look depends on its enabled state, its hover flag and its fill
 * type. updateTrackingAreas creates and attaches the tracking area, the enter and exit handlers
 * then set the flag and ask for a redraw, and drawRect reads it. The plate is painted first and
 * the title last, at the height titleY works out.
 */
#include "app/controls/OVSmallStrokeButton.h"

#include "app/settings/OVConfig.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Event.h"

#include <algorithm>

OVSmallStrokeButton::OVSmallStrokeButton(ui::Rect frame) : OVStrokeButton(frame, NoSetup{}) {
    setFillColor(ui::Color::rgb(54.0 / 255.0, 118.0 / 255.0, 219.0 / 255.0));
    setStrokeColor(ui::Color::rgb(133.0 / 255.0, 150.0 / 255.0, 179.0 / 255.0));
}

// The area names this button as its owner, so it is detached before the button is gone.
OVSmallStrokeButton::~OVSmallStrokeButton() {
    if (smallTrackingArea_) {
        removeTrackingArea(smallTrackingArea_);
    }
}

void OVSmallStrokeButton::enableTrackingArea() {
    if (!smallTrackingArea_) {
        smallTrackingArea_ = std::make_shared<ui::TrackingArea>(
            bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    }
}

void OVSmallStrokeButton::updateTrackingAreas() {
    OVStrokeButton::updateTrackingAreas();
    enableTrackingArea();
    const auto& areas = trackingAreas();
    // This method can run many times; the search keeps the same area from being added twice.
    if (std::find(areas.begin(), areas.end(), smallTrackingArea_) == areas.end()) {
        addTrackingArea(smallTrackingArea_);
    }
}

void OVSmallStrokeButton::mouseEntered(const ui::Event& event) {
    OVStrokeButton::mouseEntered(event);
    highlight_ = true;
    setNeedsDisplay(true);
}

void OVSmallStrokeButton::mouseExited(const ui::Event& event) {
    OVStrokeButton::mouseExited(event);
    highlight_ = false;
    setNeedsDisplay(true);
}

// Later rules overwrite earlier ones. With height 30, title 16 and radius 4 the base is (30 - 16 -
// 4) / 2 = 5; a fill type gives 5, or 2 under the lower-system rule, and a tutorial button gives
// 6, or 4.
double OVSmallStrokeButton::titleY(double titleHeight, bool lowerOS) const {
    double base = (bounds().size.height - titleHeight - cornerRadius_) / 2.0;
    double y = lowerOS ? base - 1.0 : (useVerticalJustifyMode_ ? base + 1.0 : base);
    if (isFillType_) {
        y = lowerOS ? base - 3.0 : base;
    }
    // The tutorial placement wins over the fill type's.
    if (isTutorialButton_ || isOnscreenTutorialOkButton_) {
        y = lowerOS ? base - 1.0 : base + 1.0;
    }
    return y;
}

void OVSmallStrokeButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    // The default line width of 1 under this clip leaves only the inner half of the stroke showing.
    ui::BezierPath path = ui::BezierPath::roundedRect(b, cornerRadius_, cornerRadius_);
    path.addClip();
    ui::Color stroke = isEnabled() ? strokeColor().value_or(ui::Color::highlightColor()) : ui::Color::gray();
    // A disabled button keeps its grey stroke even while the pointer is over it.
    if (highlight_ && isEnabled()) {
        if (auto fill = fillColor()) {
            fill->set();
        }
        path.fill();
    } else {
        stroke.set();
        path.stroke();
    }
    // Fills the same path again, so an opaque colour covers the stroke or hover fill painted
    // above.
    if (isFillType_) {
        // An absent colour sets nothing: the fill keeps the colour already current.
        if (auto fill = isEnabled() ? fillColor() : disableFillColor_) {
            fill->set();
        }
        path.fill();
    }

    ui::AttributedString title = attributedTitle();
    // Also guards attributesAtIndex(0), which needs at least one character.
    if (title.length() == 0) {
        return;
    }
    ui::Size titleSize = title.size();
    ui::Rect titleRect{b.origin.x, titleY(titleSize.height, OVConfig::isBuildingForLowerOS()), b.size.width,
                       titleSize.height};
    // The first character's attributes are applied to the whole title, so mixed styling within it
    // is lost.
    ui::TextAttributes attributes = title.attributesAtIndex(0);
    ui::ParagraphStyle style = attributes.paragraphStyle.value_or(ui::ParagraphStyle{});
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    attributes.paragraphStyle = style;
    std::optional<ui::Color> own = attributes.foregroundColor;
    if (isEnabled()) {
        // Without a textFillColor_ the title keeps its own colour, and textNormalColor_ is not
        // consulted either.
        if (textFillColor_) {
            attributes.foregroundColor = highlight_ ? textFillColor_ : textNormalColor_;
        }
    } else if (textDisableColor_) {
        attributes.foregroundColor = textDisableColor_;
    } else {
        // With no disabled colour set, the title's own colour, or black, is shown at 30 percent.
        attributes.foregroundColor = own.value_or(ui::Color::black()).withAlphaComponent(0.3);
    }
    ui::AttributedString(title.string(), attributes).drawInRect(titleRect);
}
