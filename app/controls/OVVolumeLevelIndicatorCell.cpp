/*
 * Turns the value into a line length, paints that much of the chosen gradient, and leaves the knob
 * with zero width. The bar has to be drawn before the knob, which takes its x from the length
 * stored by the bar.
 */
#include "app/controls/OVVolumeLevelIndicatorCell.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

#include <cmath>

void OVVolumeLevelIndicatorCell::drawBarInside(const ui::Rect& rect, bool) {
    double fraction = (floatValue() - minValue()) / (maxValue() - minValue());
    if (!std::isfinite(fraction)) {
        fraction = 0;
    }
    // The length follows the view's full width, not the width of rect: value 0.25 in a range of 0
    // to 1 on a view 200 wide gives 50. Without a view it is 0.
    finalWidth_ = fraction * (controlView() ? controlView()->bounds().width() : 0.0);
    ui::GraphicsContext::saveGraphicsState();
    ui::Color::clear().set();
    ui::BezierPath::fillRect({rect.minX(), rect.minY(), rect.width(), 1});
    const auto& gradient = useAlternateGradient_ ? alternateGradient_ : gradient_;
    if (gradient) {
        gradient->drawInRect({rect.minX(), rect.minY(), finalWidth_, 1}, 0);
    }
    ui::GraphicsContext::restoreGraphicsState();
}

void OVVolumeLevelIndicatorCell::drawKnob(const ui::Rect& knobRect) {
    ui::Color::clear().set();
    ui::BezierPath::fillRect({finalWidth_, knobRect.minY(), 0, knobRect.height()});
}

bool OVVolumeLevelIndicatorCell::continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) {
    if (view) {
        view->setNeedsDisplay(true);
    }
    return ui::SliderCell::continueTracking(lastPoint, currentPoint, view);
}
