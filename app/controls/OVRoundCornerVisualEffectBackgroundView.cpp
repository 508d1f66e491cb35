/*
 * Fills the whole bounds with one colour, clipped to a rounded path when the radius is not zero.
 * The base drawing runs last, so it lands on top of the fill and inside the same clip.
 */
#include "app/controls/OVRoundCornerVisualEffectBackgroundView.h"

#include "app/controls/OVBezierPathShape.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVRoundCornerVisualEffectBackgroundView::OVRoundCornerVisualEffectBackgroundView(ui::Rect frame) : ui::View(frame) {}

uint32_t OVRoundCornerVisualEffectBackgroundView::pathCornerBits(int64_t corner) {
    // Corners 1 and 8 make 9, which gives 18; 17 gives 34 & 30 = 2, leaving just the top-left.
    return static_cast<uint32_t>((corner * 2) & 30);
}

void OVRoundCornerVisualEffectBackgroundView::drawRect(const ui::Rect& dirtyRect) {
    if (radius_ != 0) {
        ui::BezierPath path =
            cornerType_ == kAllCorners
                ? ui::BezierPath::roundedRect(bounds(), radius_, radius_)
                : OVBezierPathShape::bezierPathWithRoundedRect(bounds(), radius_, pathCornerBits(cornerType_));
        // An empty path adds no clip, so the fill then covers the full rectangle.
        if (!path.isEmpty()) {
            path.addClip();
        }
    }
    backgroundColor_.setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    ui::View::drawRect(dirtyRect);
}
