/*
 * Draws one round title bar button and turns a click on it into closing, miniaturising or zooming
 * its window. Mouse events set hovered_ and pressed_ and ask for a redraw, and drawRect derives
 * the look from these flags. A mouse click and an accessibility press both end in
 * accessibilityPerformPress, which picks the window's action from the kind.
 */
#include "platform/ui/StandardWindowButton.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/TrackingArea.h"

namespace ui {
namespace {

Color discColor(Window::ButtonKind kind) {
    switch (kind) {
    case Window::ButtonKind::Close:
        return Color::rgb(255 / 255.0, 95 / 255.0, 87 / 255.0);
    case Window::ButtonKind::Miniaturize:
        return Color::rgb(254 / 255.0, 188 / 255.0, 46 / 255.0);
    case Window::ButtonKind::Zoom:
        return Color::rgb(40 / 255.0, 200 / 255.0, 64 / 255.0);
    }
    // Reached just for a value outside the enumeration. As the switch has no default label,
    // compilers can warn when a new kind is not handled.
    return Color::gray();
}

} // namespace

StandardWindowButton::StandardWindowButton(Window::ButtonKind kind, Point origin)
    : View({origin, {kDiameter, kDiameter}}), kind_(kind) {
    setAccessibilityRole("AXButton");
}

void StandardWindowButton::drawRect(const Rect&) {
    // The inset leaves a disc 12 points wide in the 14-point view, so r below is 3 and the
    // symbol's strokes span 6 points.
    Rect disc = bounds().insetBy(1, 1);
    Color fill = discColor(kind_);
    if (pressed_) {
        // A fifth darker: a component of 255 becomes 204.
        fill = Color::rgb(fill.redComponent() * 0.8, fill.greenComponent() * 0.8, fill.blueComponent() * 0.8);
    }
    fill.setFill();
    BezierPath::oval(disc).fill();
    if (!hovered_) {
        return;
    }
    Color::black().withAlphaComponent(0.55).setStroke();
    BezierPath glyph;
    glyph.setLineWidth(1.2);
    Point c = disc.center();
    double r = disc.width() * 0.25;
    switch (kind_) {
    case Window::ButtonKind::Close:
        glyph.moveTo({c.x - r, c.y - r});
        glyph.lineTo({c.x + r, c.y + r});
        glyph.moveTo({c.x - r, c.y + r});
        glyph.lineTo({c.x + r, c.y - r});
        break;
    case Window::ButtonKind::Miniaturize:
        glyph.moveTo({c.x - r, c.y});
        glyph.lineTo({c.x + r, c.y});
        break;
    case Window::ButtonKind::Zoom:
        glyph.moveTo({c.x - r, c.y});
        glyph.lineTo({c.x + r, c.y});
        glyph.moveTo({c.x, c.y - r});
        glyph.lineTo({c.x, c.y + r});
        break;
    }
    glyph.stroke();
}

void StandardWindowButton::mouseDown(const Event&) {
    pressed_ = true;
    setNeedsDisplay(true);
}

void StandardWindowButton::mouseUp(const Event& event) {
    // Kept because the flag is cleared before the position is tested, so a release outside the
    // button also ends the pressed look.
    bool wasPressed = pressed_;
    pressed_ = false;
    setNeedsDisplay(true);
    Point local = convertPointFromView(event.locationInWindow(), nullptr);
    if (wasPressed && bounds().containsMouse(local, isFlipped())) {
        // This comes last because closing may take down the window and this view with it; no
        // member is touched afterwards.
        accessibilityPerformPress();
    }
}

void StandardWindowButton::mouseEntered(const Event&) {
    hovered_ = true;
    setNeedsDisplay(true);
}

void StandardWindowButton::mouseExited(const Event&) {
    hovered_ = false;
    setNeedsDisplay(true);
}

void StandardWindowButton::updateTrackingAreas() {
    // The area is built from the bounds of the moment, so a new one has to replace it when they
    // change; with the old one still attached, the pointer would be reported twice. kActiveAlways
    // lets hovering work in a window that is not key.
    if (area_) {
        removeTrackingArea(area_);
    }
    area_ = std::make_shared<TrackingArea>(bounds(), TrackingArea::kMouseEnteredAndExited | TrackingArea::kActiveAlways,
                                           this);
    addTrackingArea(area_);
    View::updateTrackingAreas();
}

bool StandardWindowButton::accessibilityPerformPress() {
    Window* w = window();
    // Null while the button is in no window; false tells the caller that nothing was done.
    if (!w) {
        return false;
    }
    switch (kind_) {
    case Window::ButtonKind::Close:
        w->performClose();
        break;
    case Window::ButtonKind::Miniaturize:
        w->miniaturize();
        break;
    case Window::ButtonKind::Zoom:
        w->zoom();
        break;
    }
    return true;
}

} // namespace ui
