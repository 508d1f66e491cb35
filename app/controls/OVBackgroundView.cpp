/*
 * Fills a speech bubble with the background colour, its arrow tip at arrowX on the top. drawRect
 * takes a fresh outline from bubblePath on each pass, so new bounds or a moved arrow show at the
 * next drawing.
 */
#include "app/controls/OVBackgroundView.h"

#include "platform/ui/GraphicsContext.h"

namespace {
constexpr double kArrowHeight = 14.0;
constexpr double kArrowHalfWidth = 15.0;
constexpr double kCorner = 20.0;
} // namespace

OVBackgroundView::OVBackgroundView(ui::Rect frame) : ui::View(frame) {}

ui::BezierPath OVBackgroundView::bubblePath() const {
    ui::Rect r = bounds().insetBy(1, 1);
    double minX = r.minX(), minY = r.minY(), maxX = r.maxX(), maxY = r.maxY();
    // With bounds 100 by 80 the inset box runs from 1 to 79 in height, so the body's top edge is
    // at 65.
    double top = maxY - kArrowHeight;
    ui::BezierPath path;
    path.moveTo({arrowX_, maxY});
    path.lineTo({arrowX_ + kArrowHalfWidth, top});
    path.lineTo({maxX - kCorner, top});
    // Both control points sit on the corner itself, which makes the corner fuller than a quarter
    // circle.
    path.curveTo({maxX, top - kCorner}, {maxX, top}, {maxX, top});
    path.lineTo({maxX, minY + kCorner});
    path.curveTo({maxX - kCorner, minY}, {maxX, minY}, {maxX, minY});
    path.lineTo({minX + kCorner, minY});
    path.curveTo({minX, minY + kCorner}, {minX, minY}, {minX, minY});
    path.lineTo({minX, top - kCorner});
    path.curveTo({minX + kCorner, top}, {minX, top}, {minX, top});
    path.lineTo({arrowX_ - kArrowHalfWidth, top});
    path.closePath();
    return path;
}

void OVBackgroundView::drawRect(const ui::Rect&) {
    if (!shouldUseArrow_) {
        return;
    }
    ui::BezierPath path = bubblePath();
    // The clip and the fill colour set below must not reach later drawing.
    ui::GraphicsContext::saveGraphicsState();
    path.setClip();
    backgroundColor_.setFill();
    path.fill();
    ui::GraphicsContext::restoreGraphicsState();
}
