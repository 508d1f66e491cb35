/*
 * Draws the slider's track, its filled part and its knob, and asks for redraws when the look
 * changes. The filled part is laid out over the full track and then clipped at the knob, so its
 * colours stay in place while the knob moves.
 */
#include "app/effectsui/OVFullBassSliderCell.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace {

constexpr double kTrackShortening = 6;
constexpr double kTrackRadius = 1;
constexpr double kKnobOffset = 2.5;

} // namespace

void OVFullBassSliderCell::drawKnob(const ui::Rect& knobRect) {
    (isEnabled() ? knobActiveFillColor : knobDisableFillColor).setFill();
    // Centred vertically, then shifted by 2.5 towards minY: in a knob rect 20 high the circle
    // starts at (20 - 12) / 2 - 2.5 = 1.5.
    const ui::Rect circle(knobRect.minX() + kKnobOffset,
                          knobRect.minY() + (knobRect.height() - kKnobDiameter) / 2 - kKnobOffset, kKnobDiameter,
                          kKnobDiameter);
    ui::BezierPath::roundedRect(circle, kKnobDiameter, kKnobDiameter).fill();
}

void OVFullBassSliderCell::drawBarInside(const ui::Rect& rect, bool flipped) {
    const ui::Rect knob = knobRectFlipped(flipped);
    ui::GraphicsContext::saveGraphicsState();
    (isEnabled() ? unFillActiveColor : unFillDisableColor).setFill();
    ui::BezierPath::roundedRect({rect.minX(), rect.minY(), rect.width() - kTrackShortening, kTrackHeight}, kTrackRadius,
                                kTrackRadius)
        .fill();
    const double knobCentre = knob.minX() + knob.width() / 2;
    // The view's full width, where there is a view, sets the length the gradient is spread over;
    // rect's width is the fallback.
    const double width = controlView() ? controlView()->bounds().width() : rect.width();
    const ui::BezierPath filled = ui::BezierPath::roundedRect(
        {rect.minX(), rect.minY(), width - kTrackShortening, kTrackHeight}, kTrackRadius, kTrackRadius);
    // The max keeps the clip from getting a negative width when the knob's centre lies left of the
    // track.
    ui::BezierPath::clipRect({rect.minX(), rect.minY(), std::max(0.0, knobCentre - rect.minX()), kTrackHeight});
    if (isEnabled()) {
        // With no gradient set, the enabled track simply shows no filled part.
        if (gradientColor) {
            gradientColor->drawInPath(filled, 0);
        }
    } else {
        fillDisableColor.setFill();
        filled.fill();
    }
    ui::GraphicsContext::restoreGraphicsState();
}

void OVFullBassSliderCell::setEnabled(bool enabled) {
    ui::SliderCell::setEnabled(enabled);
    if (controlView()) {
        controlView()->setNeedsDisplay(true);
    }
}

bool OVFullBassSliderCell::continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) {
    if (controlView()) {
        // The filled part changes along with the knob, so the whole view is marked, not just the
        // knob's area.
        controlView()->setNeedsDisplay(true);
    }
    return ui::SliderCell::continueTracking(lastPoint, currentPoint, view);
}
