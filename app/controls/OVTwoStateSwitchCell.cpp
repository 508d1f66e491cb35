/*
 * Keeps two things apart: the state, which changes at once, and the slider value, which may still
 * be gliding towards it. Knob image and bar colour are picked from the value, so the look follows
 * the glide, while a caller asking for the state gets the final answer straight away. A press only
 * highlights; the flip comes when tracking stops with the mouse up.
 */
#include "app/controls/OVTwoStateSwitchCell.h"

#include "app/controls/OVColorPalette.h"
#include "app/controls/SliderAnimation.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CompositingOperation.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"

OVTwoStateSwitchCell::OVTwoStateSwitchCell() : barColor_(colorCAD3E1()), barOnStateColor_(color156DFF()) {
    ov_loadDefaultImages();
}

void OVTwoStateSwitchCell::ov_loadDefaultImages() {
    onStateImage_ = ui::Image::named("hotkey_on");
    offStateImage_ = ui::Image::named("hotkey_off");
}

void OVTwoStateSwitchCell::setCellState(int state) {
    cellState_ = state;
    setDoubleValue(state);
    if (auto* view = controlView()) {
        view->setNeedsDisplay(true);
    }
}

void OVTwoStateSwitchCell::setCellState(int state, bool animated) {
    cellState_ = state;
    auto* slider = dynamic_cast<ui::Slider*>(controlView());
    // The animation is handed the slider and not the cell, so it is used only if this cell is the
    // slider's current one. A cell without a slider, or one already replaced, takes the value at
    // once.
    if (animated && slider && slider->cell().get() == this) {
        SliderAnimation::setAnimatedFloatValue(*slider, static_cast<float>(state));
    } else {
        setDoubleValue(state);
    }
}

std::shared_ptr<ui::Image> OVTwoStateSwitchCell::ov_sliderKnobImage() const {
    // At 0.74 the off image still shows; at exactly 0.75 the on image does.
    return doubleValue() < kLookThreshold ? offStateImage_ : onStateImage_;
}

ui::Color OVTwoStateSwitchCell::ov_barcolor() const {
    return doubleValue() < kLookThreshold ? barColor_ : barOnStateColor_;
}

ui::Rect OVTwoStateSwitchCell::sliderbarRect() const {
    const ui::View* view = controlView();
    if (!view) {
        // Same result as the formula below for empty bounds: 0 + 2, 0 / 2 - 1, 0 - 4.
        return {2, -1, -4, 2};
    }
    ui::Rect v = view->bounds();
    return {v.origin.x + 2, v.size.height / 2 - 1, v.size.width - 4, 2};
}

ui::Rect OVTwoStateSwitchCell::knobRectFlipped(bool flipped) const {
    ui::Rect knob = ui::SliderCell::knobRectFlipped(flipped).integral();
    if (auto image = ov_sliderKnobImage()) {
        // The image decides the knob's size, and the knob then shifts by a quarter of that height:
        // 5 points for an image 20 high.
        knob.size = image->size();
    } else {
        knob.size = {0, 0};
    }
    knob.origin.y += knob.size.height / 4;
    return knob;
}

void OVTwoStateSwitchCell::drawBarInside(const ui::Rect& rect, bool) {
    ui::GraphicsContext::saveGraphicsState();
    ui::Rect bar = sliderbarRect().integral();
    ui::BezierPath line;
    line.moveTo({bar.origin.x, bar.origin.y});
    // The right end mirrors the left inset: in a rect 60 wide, a bar starting at 2 stops at 58.
    line.lineTo({rect.size.width - bar.origin.x, bar.origin.y});
    line.setLineWidth(2);
    ov_barcolor().set();
    line.stroke();
    ui::GraphicsContext::restoreGraphicsState();
}

void OVTwoStateSwitchCell::drawKnob(const ui::Rect& knobRect) {
    // Erase what the bar drew under the knob before the image goes on.
    ui::Color::clear().set();
    ui::GraphicsContext::rectFill(knobRect.insetBy(1, 0));
    if (auto image = ov_sliderKnobImage()) {
        ui::Size size = image->size();
        image->drawInRect({knobRect.origin.x + 1, knobRect.origin.y, size.width, size.height}, {},
                          ui::CompositingOperation::SourceOver, highlighted_ ? 0.5 : 1.0, true);
    }
}

bool OVTwoStateSwitchCell::startTrackingAt(ui::Point, ui::View* view) {
    highlighted_ = true;
    if (view) {
        view->setNeedsDisplay(true);
    }
    return true;
}

void OVTwoStateSwitchCell::stopTracking(ui::Point, ui::Point, ui::View* view, bool mouseIsUp) {
    highlighted_ = false;
    if (view) {
        view->setNeedsDisplay(true);
    }
    // Both points are ignored, so a release flips the state wherever the drag ended; tracking that
    // ends without one leaves the state alone.
    if (mouseIsUp) {
        setCellState(cellState_ == 1 ? 0 : 1, true);
    }
}
