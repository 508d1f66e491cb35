#pragma once

#include "platform/ui/Point.h"
#include "platform/ui/Size.h"

#include <utility>

namespace ui {

// Edges for Rect::divide.
enum class RectEdge { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

// An origin and a size. The helpers keep the platform's rules exactly (half-open containment, empty rectangles
// dropping out of unions, a zero rectangle for a missed intersection), because views compute with them.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) {}

    constexpr double minX() const { return origin.x; }
    constexpr double minY() const { return origin.y; }
    constexpr double maxX() const { return origin.x + size.width; }
    constexpr double maxY() const { return origin.y + size.height; }
    constexpr double midX() const { return origin.x + size.width * 0.5; }
    constexpr double midY() const { return origin.y + size.height * 0.5; }
    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }
    constexpr Point center() const { return {midX(), midY()}; }

    // True when either side is zero or negative.
    constexpr bool isEmpty() const { return !(size.width > 0.0) || !(size.height > 0.0); }

    // Moves each edge inward by dx and dy (outward when negative); the result may come out empty.
    constexpr Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2.0 * dx, size.height - 2.0 * dy};
    }
    constexpr Rect offsetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    // The smallest rectangle on whole numbers that encloses this one; the zero rectangle for an empty one.
    Rect integral() const;
    // The smallest rectangle enclosing both; an empty operand is ignored.
    Rect unionWith(const Rect& other) const;
    // The overlap, or the zero rectangle when there is none.
    Rect intersection(const Rect& other) const;
    bool intersects(const Rect& other) const;
    // Half-open: the min edges are inside, the max edges are not.
    constexpr bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    // The mouse rule: which horizontal edge belongs to the rectangle depends on whether the system is flipped.
    bool containsMouse(Point p, bool flipped) const;
    // True when `other` is not empty and lies wholly inside.
    bool contains(const Rect& other) const;
    // Cuts `amount` off the given edge: first the slice, then the remainder.
    std::pair<Rect, Rect> divide(double amount, RectEdge edge) const;

    constexpr bool operator==(const Rect&) const = default;
};

} // namespace ui
