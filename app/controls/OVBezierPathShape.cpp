/*
 * Builds two kinds of outline from plain geometry and keeps no state between calls. The rectangle
 * is traced clockwise from its left edge, each corner choosing between an arc and a square point
 * by its mask bit. The curve turns each pair of neighbouring points into one cubic Bezier segment,
 * with tangents taken from the points around them.
 */
#include "app/controls/OVBezierPathShape.h"

#include "platform/ui/AffineTransform.h"

#include <algorithm>

ui::BezierPath OVBezierPathShape::bezierPathWithRoundedRect(const ui::Rect& rect, double cornerRadius,
                                                            uint32_t cornerType) {
    double w = rect.width(), h = rect.height();
    // A 20 by 10 rectangle asked for radius 8 gets 5, so two arcs on one side meet at most and
    // never overlap.
    double r = std::min(std::min(w, h) * 0.5, cornerRadius);
    // Built at the origin and moved afterwards, so the arcs' centres stay simple.
    ui::BezierPath path;
    path.moveTo({0, r});
    path.lineTo({0, h - r});
    // Either branch can be followed by the same line along the top: the arc ends at (r, h), the
    // square corner at (0, h).
    if (cornerType & kTopLeft) {
        path.appendArc({r, h - r}, r, 180, 90, true);
    } else {
        path.lineTo({0, h});
    }
    path.lineTo({w - r, h});
    if (cornerType & kTopRight) {
        path.appendArc({w - r, h - r}, r, 90, 0, true);
    } else {
        path.lineTo({w, h});
    }
    path.lineTo({w, r});
    // Clockwise from 0 to 270 is a quarter turn; the other direction would sweep three quarters of
    // the circle.
    if (cornerType & kBottomRight) {
        path.appendArc({w - r, r}, r, 0, 270, true);
    } else {
        path.lineTo({w, 0});
    }
    path.lineTo({r, 0});
    if (cornerType & kBottomLeft) {
        path.appendArc({r, r}, r, 270, 180, true);
    } else {
        path.lineTo({0, 0});
    }
    path.closePath();
    path.transform(ui::AffineTransform::translation(rect.minX(), rect.minY()));
    return path;
}

std::optional<ui::BezierPath> OVBezierPathShape::interpolateCGPointsWithHermite(const std::vector<ui::Point>& points,
                                                                                bool closed) {
    size_t n = points.size();
    if (n < 2) {
        return std::nullopt;
    }
    auto scaled = [](ui::Point p, double k) { return ui::Point(p.x * k, p.y * k); };
    auto plus = [](ui::Point a, ui::Point b) { return ui::Point(a.x + b.x, a.y + b.y); };
    auto minus = [](ui::Point a, ui::Point b) { return ui::Point(a.x - b.x, a.y - b.y); };
    // A closed curve has one more segment, from the last point back to the first.
    size_t segments = closed ? n : n - 1;
    ui::BezierPath path;
    for (size_t i = 0; i < segments; ++i) {
        ui::Point cur = points[i];
        if (i == 0) {
            path.moveTo(cur);
        }
        size_t a = (i + 1) % n;
        // The first point's predecessor wraps to the last point, which also keeps the unsigned
        // index from going below zero.
        size_t b = i == 0 ? n - 1 : i - 1;
        // An open curve has no real neighbour before its first point, so the wrapped one must stay
        // out of the tangent.
        ui::Point m1 = (!closed && i == 0)
                           ? scaled(minus(points[a], cur), 0.5)
                           : plus(scaled(minus(points[a], cur), 0.5), scaled(minus(cur, points[b]), 0.5));
        // A Bezier control lies a third of the tangent from its end point. Through (0,0), (30,30),
        // (60,0) the middle tangent is (30,0), so the controls beside it are (20,30) and (40,30).
        ui::Point c1 = plus(cur, scaled(m1, 1.0 / 3.0));
        ui::Point cur2 = points[a], prev2 = points[i], next2 = points[(a + 1) % n];
        ui::Point m2 = (!closed && i == segments - 1)
                           ? scaled(minus(cur2, prev2), 0.5)
                           : plus(scaled(minus(next2, cur2), 0.5), scaled(minus(cur2, prev2), 0.5));
        ui::Point c2 = minus(cur2, scaled(m2, 1.0 / 3.0));
        path.curveTo(cur2, c1, c2);
    }
    if (closed) {
        path.closePath();
    }
    return path;
}
