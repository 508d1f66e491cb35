/*
 * Holds a width and a height, zero by default, compared by value.
 */
#pragma once

namespace ui {

struct Size {
    double width = 0.0;
    double height = 0.0;

    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}

    constexpr bool operator==(const Size&) const = default;
};

} // namespace ui
