#pragma once

#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Size.h"

namespace ui {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty. Composition reads like function application: (A * B)(p) = A(B(p)), so
// the translated/scaled/rotated helpers act on the local system first, as drawing code expects.
struct AffineTransform {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static constexpr AffineTransform scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Counter-clockwise in a y-up system.
    static AffineTransform rotation(double degrees);

    constexpr AffineTransform operator*(const AffineTransform& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    constexpr AffineTransform translated(double dx, double dy) const { return *this * translation(dx, dy); }
    constexpr AffineTransform scaled(double sx, double sy) const { return *this * scaling(sx, sy); }
    AffineTransform rotated(double degrees) const { return *this * rotation(degrees); }
    // The identity when the transform cannot be inverted.
    AffineTransform inverted() const;

    constexpr Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    constexpr Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed rectangle.
    Rect applyToRect(const Rect& r) const;

    constexpr bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    constexpr bool operator==(const AffineTransform&) const = default;
};

} // namespace ui
