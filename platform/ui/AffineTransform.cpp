/*
 * Computes the rotation, inverse and bounding box of 2D affine transforms.
 */
#include "platform/ui/AffineTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

AffineTransform AffineTransform::rotation(double degrees) {
    double radians = degrees * std::numbers::pi / 180.0;
    double s = std::sin(radians);
    double co = std::cos(radians);
    // Quarter turns come out exact, so rotated rectangles keep whole-number corners.
    if (std::fmod(degrees, 90.0) == 0.0) {
        // The cosine of 90 degrees comes out near 6e-17 rather than 0; rounding removes that
        // residue.
        s = std::round(s);
        co = std::round(co);
    }
    return {co, s, -s, co, 0, 0};
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    if (det == 0.0 || !std::isfinite(det)) {
        return identity();
    }
    double ia = d / det;
    double ib = -b / det;
    double ic = -c / det;
    double id = a / det;
    // The new offset is the old one sent through the inverted linear part and negated: x' = 2x +
    // 10 inverts to x = 0.5x' - 5.
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

Rect AffineTransform::applyToRect(const Rect& r) const {
    Point p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}), apply({r.minX(), r.maxY()}),
                  apply({r.maxX(), r.maxY()})};
    // Rotation or mirroring can make any corner the extreme one, so all four are compared,
    // starting from the first.
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace ui
