/*
 * Strokes one full-height line between saving and restoring the graphics state, so its colour does
 * not carry over into later drawing.
 */
#include "app/controls/OVVerticalOnePixelLineSwift.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVVerticalOnePixelLineSwift::OVVerticalOnePixelLineSwift(ui::Rect frame) : ui::View(frame) {}

void OVVerticalOnePixelLineSwift::drawRect(const ui::Rect& dirtyRect) {
    ui::View::drawRect(dirtyRect);
    // Without a current context there is no state to save and nothing to stroke on.
    if (!ui::GraphicsContext::current()) {
        return;
    }
    ui::GraphicsContext::saveGraphicsState();
    double x = bounds().width() - 0.1;
    ui::BezierPath line;
    line.setLineWidth(0.5);
    line.moveTo({x, 0});
    line.lineTo({x, bounds().height()});
    lineColor_.setStroke();
    line.stroke();
    ui::GraphicsContext::restoreGraphicsState();
}
