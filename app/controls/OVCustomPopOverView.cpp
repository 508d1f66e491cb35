/*
 * Turns the panel's bounds and arrow fields into one open path and paints it. outline only
 * computes; drawRect closes its result, strokes it, then clips to it and fills. The fields are
 * plain data read at each drawing, so whoever changes one must also ask for a redraw.
 */
#include "app/controls/OVCustomPopOverView.h"

#include "platform/ui/GraphicsContext.h"

OVCustomPopOverView::OVCustomPopOverView(ui::Rect frame) : ui::View(frame) {}

// y grows upwards, so an up arrow has its tip at maxY. Each corner curve has both control points
// on the square corner, which keeps it closer to that corner than a quarter circle.
ui::BezierPath OVCustomPopOverView::outline() const {
    ui::Rect r = bounds().insetBy(line_thickness, line_thickness);
    double x = r.minX(), y = r.minY(), maxX = r.maxX(), maxY = r.maxY();
    double aw = arrow_width, ah = arrow_height, cr = cornerRadius;
    ui::BezierPath path;
    switch (arrowType) {
    case OVArrowType::upArrow:
    case OVArrowType::upCentreArrow: {
        double base = maxY - ah;
        path.moveTo({arrowX, maxY});
        path.lineTo({arrowX + aw / 2, base});
        path.lineTo({maxX - cr, base});
        path.curveTo({maxX, base - cr}, {maxX, base}, {maxX, base});
        path.lineTo({maxX, y + cr});
        path.curveTo({maxX - cr, y}, {maxX, y}, {maxX, y});
        path.lineTo({x + cr, y});
        path.curveTo({x, y + cr}, {x, y}, {x, y});
        path.lineTo({x, base - cr});
        path.curveTo({x + cr, base}, {x, base}, {x, base});
        path.lineTo({arrowX - aw / 2, base});
        break;
    }
    case OVArrowType::downArrow: {
        double base = y + ah;
        path.moveTo({arrowX, y});
        path.lineTo({arrowX + aw / 2, base});
        path.lineTo({maxX - cr, base});
        path.curveTo({maxX, base + cr}, {maxX, base}, {maxX, base});
        path.lineTo({maxX, maxY - cr});
        path.curveTo({maxX - cr, maxY}, {maxX, maxY}, {maxX, maxY});
        path.lineTo({x + cr, maxY});
        path.curveTo({x, maxY - cr}, {x, maxY}, {x, maxY});
        path.lineTo({x, base + cr});
        path.curveTo({x + cr, base}, {x, base}, {x, base});
        // By default this foot is at 1 + 46 = 47 and the tip at 10; closing the path draws the
        // arrow's last side between them.
        path.lineTo({x + kDownArrowJoin, base});
        break;
    }
    case OVArrowType::leftArrow:
    case OVArrowType::rightArrow:
        break;
    }
    return path;
}

void OVCustomPopOverView::drawRect(const ui::Rect&) {
    ui::BezierPath path = outline();
    ui::GraphicsContext::saveGraphicsState();
    // The side arrows leave the path empty, with nothing to close.
    if (!path.isEmpty()) {
        path.closePath();
    }
    strokeColor.setStroke();
    path.setLineWidth(1);
    path.stroke();
    path.setClip();
    backgroundColor.setFill();
    path.fill();
    ui::GraphicsContext::restoreGraphicsState();
}
