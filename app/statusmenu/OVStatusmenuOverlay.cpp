/*
 * Draws the overlay by building one path from its bounds and corner flags, then clipping to that
 * path and filling it, inside a saved graphics state so the clip does not outlast the drawing.
 */
#include "app/statusmenu/OVStatusmenuOverlay.h"

#include "app/controls/OVThemeColor.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

OVStatusmenuOverlay::OVStatusmenuOverlay(ui::Rect frame)
    : ui::View(frame), backgroundColor(OVThemeColor::panelBackground()) {}

ui::BezierPath OVStatusmenuOverlay::shapePath() const {
    const ui::Rect b = bounds();
    const double r = cornerRadius;
    // This flag wins: isTopRounded is not consulted while it is set.
    if (isRounded) {
        return ui::BezierPath::roundedRect(b, r, r);
    }
    if (!isTopRounded) {
        return ui::BezierPath::rect(b);
    }
    // The top corners curve over twice the radius, their control points at the corners themselves.
    const double x = b.minX();
    const double y = b.minY();
    const double X = b.maxX();
    const double Y = b.maxY();
    ui::BezierPath path;
    path.moveTo({x, y});
    // With radius 8 on a 100 x 60 view, this edge stops at y 44 and the curve ends at x 16.
    path.lineTo({x, Y - 2 * r});
    path.curveTo({x + 2 * r, Y}, {x, Y}, {x, Y});
    path.lineTo({X - 2 * r, Y});
    path.curveTo({X, Y - 2 * r}, {X, Y}, {X, Y});
    path.lineTo({X, y});
    path.closePath();
    return path;
}

void OVStatusmenuOverlay::drawRect(const ui::Rect&) {
    ui::GraphicsContext::saveGraphicsState();
    const ui::BezierPath shape = shapePath();
    shape.addClip();
    backgroundColor.setFill();
    shape.fill();
    ui::GraphicsContext::restoreGraphicsState();
}
