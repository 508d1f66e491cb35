/*
 * Works out rounding, union, overlap, containment and slicing of rectangles. The first three
 * compute two corners and turn them back into an origin and a size, and give the zero rectangle
 * when the result is empty. Nothing here changes the operands.
 */
#include "platform/ui/Rect.h"

#include <algorithm>
#include <cmath>

namespace ui {

Rect Rect::integral() const {
    if (isEmpty()) {
        return {};
    }
    // Rounds the corners, not the size: a span from 1.6 to 2.1 becomes 1 to 3, while rounding its
    // height of 0.5 up to 1 would miss the end.
    double x0 = std::floor(minX());
    double y0 = std::floor(minY());
    double x1 = std::ceil(maxX());
    double y1 = std::ceil(maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& other) const {
    if (isEmpty()) {
        return other.isEmpty() ? Rect{} : other;
    }
    if (other.isEmpty()) {
        return *this;
    }
    double x0 = std::min(minX(), other.minX());
    double y0 = std::min(minY(), other.minY());
    double x1 = std::max(maxX(), other.maxX());
    double y1 = std::max(maxY(), other.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::intersection(const Rect& other) const {
    double x0 = std::max(minX(), other.minX());
    double y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX());
    double y1 = std::min(maxY(), other.maxY());
    // Rectangles that merely touch count as a miss, as do empty operands.
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Rect::intersects(const Rect& other) const {
    return !intersection(other).isEmpty();
}

bool Rect::containsMouse(Point p, bool flipped) const {
    if (p.x < minX() || p.x >= maxX()) {
        return false;
    }
    // The edge higher on screen is inside: minY when flipped, maxY when not. Of two stacked
    // rectangles, just one claims a point on their shared edge.
    return flipped ? (p.y >= minY() && p.y < maxY()) : (p.y > minY() && p.y <= maxY());
}

bool Rect::contains(const Rect& other) const {
    return !other.isEmpty() && other.minX() >= minX() && other.minY() >= minY() && other.maxX() <= maxX() &&
           other.maxY() <= maxY();
}

std::pair<Rect, Rect> Rect::divide(double amount, RectEdge edge) const {
    if (isEmpty()) {
        return {Rect{}, Rect{}};
    }
    bool horizontal = edge == RectEdge::MinX || edge == RectEdge::MaxX;
    double extent = horizontal ? size.width : size.height;
    // The check for empty above ensures a positive extent, as std::clamp needs low not above high.
    // A negative amount gives an empty slice and leaves the whole rectangle as the rest.
    amount = std::clamp(amount, 0.0, extent);
    Rect slice = *this;
    Rect rest = *this;
    switch (edge) {
    case RectEdge::MinX:
        slice.size.width = amount;
        rest.origin.x += amount;
        rest.size.width -= amount;
        break;
    case RectEdge::MaxX:
        slice.origin.x = maxX() - amount;
        slice.size.width = amount;
        rest.size.width -= amount;
        break;
    case RectEdge::MinY:
        slice.size.height = amount;
        rest.origin.y += amount;
        rest.size.height -= amount;
        break;
    case RectEdge::MaxY:
        slice.origin.y = maxY() - amount;
        slice.size.height = amount;
        rest.size.height -= amount;
        break;
    }
    return {slice, rest};
}

} // namespace ui
