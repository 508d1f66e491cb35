/*
 * Strokes one horizontal line whose thickness comes from the bounds and whose length comes from
 * the frame, so scaling the bounds alone changes only the thickness.
 */
#include "app/controls/OVHorizontalLine.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVHorizontalLine::OVHorizontalLine(ui::Rect frame) : ui::View(frame) {}

void OVHorizontalLine::drawRect(const ui::Rect&) {
    if (!lineColor_) {
        return;
    }
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath line;
    line.setLineWidth(bounds().height());
    line.moveTo({0, 0});
    line.lineTo({frame().width(), 0});
    lineColor_->setStroke();
    line.stroke();
    ui::GraphicsContext::restoreGraphicsState();
}
