/*
 * Builds an open path with two rounded corners on the outer side, clips to it, strokes it, fills
 * it if selected and draws the title last. The left and right halves are mirror images.
 */
#include "app/controls/OVSettingsButton.h"

#include "app/controls/OVSharedColors.h"
#include "platform/ui/BezierPath.h"

OVSettingsButton::OVSettingsButton(ui::Rect frame)
    : ui::Button(frame), backgroundColor_(themeColor0C5CE1()), strokeColor_(themeColor7D8696()) {}

void OVSettingsButton::drawRect(const ui::Rect&) {
    ui::Rect b = bounds();
    const double x = b.minX(), y = b.minY(), maxX = b.maxX(), maxY = b.maxY();
    ui::BezierPath path;
    if (isLeftCorner_) {
        path.moveTo({maxX, maxY});
        path.lineTo({x + 5, maxY});
        // Both control points sit on the corner itself, so the curve hugs it; in a 100 by 24
        // button it runs from (5, 24) to (0, 19).
        path.curveTo({x, maxY - 5}, {x, maxY}, {x, maxY});
        path.lineTo({x, y + 5});
        path.curveTo({x + 5, y}, {x, y}, {x, y});
        path.lineTo({maxX, y});
    } else {
        path.moveTo({x, maxY});
        path.lineTo({maxX - 5, maxY});
        path.curveTo({maxX, maxY - 5}, {maxX, maxY}, {maxX, maxY});
        path.lineTo({maxX, y + 5});
        path.curveTo({maxX - 5, y}, {maxX, y}, {maxX, y});
        path.lineTo({x, y});
    }
    // The shared edge stays open, so the pair shows no line between its halves.
    path.setClip();
    // The clip cuts off the outer half of the stroke, leaving about half a point visible.
    path.setLineWidth(1);
    strokeColor_.setStroke();
    path.stroke();
    // Filling after the stroke lets an opaque colour cover the visible part of the outline.
    if (isSelected_) {
        backgroundColor_.setFill();
        path.fill();
    }
    ui::AttributedString title = attributedTitle();
    double height = title.size().height;
    title.drawInRect({x, y + (b.size.height - height) / 2, b.size.width, height});
}
