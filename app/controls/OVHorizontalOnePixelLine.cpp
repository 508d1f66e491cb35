#include "app/controls/OVHorizontalOnePixelLine.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVHorizontalOnePixelLine::OVHorizontalOnePixelLine(ui::Rect frame) : ui::View(frame) {}

void OVHorizontalOnePixelLine::strokeLine(ui::Point from, ui::Point to) const {
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath line;
    line.setLineWidth(0.5);
    line.moveTo(from);
    line.lineTo(to);
    lineColor().setStroke();
    line.stroke();
    ui::GraphicsContext::restoreGraphicsState();
}

void OVHorizontalOnePixelLine::drawRect(const ui::Rect&) {
    // The frame's size, not the bounds': the line stays put when the bounds are scrolled or scaled.
    double w = frame().width(), h = frame().height();
    strokeLine({0, h - kInset}, {w, h - kInset});
}
