#pragma once

namespace ui {

// A location in some view's, window's or screen's coordinate system (points; y grows upward unless that system is
// flipped).
struct Point {
    double x = 0.0;
    double y = 0.0;

    constexpr Point() = default;
    constexpr Point(double px, double py) : x(px), y(py) {}

    constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
    constexpr Point operator*(double f) const { return {x * f, y * f}; }
    constexpr Point operator/(double f) const { return {x / f, y / f}; }
    constexpr bool operator==(const Point&) const = default;
};

} // namespace ui
