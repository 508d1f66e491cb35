#pragma once

#include <compare>

namespace ui {

// An item's place in a collection view: its section and its index within the section.
struct IndexPath {
    int section = 0;
    int item = 0;

    constexpr IndexPath() = default;
    constexpr IndexPath(int s, int i) : section(s), item(i) {}

    constexpr auto operator<=>(const IndexPath&) const = default;
};

} // namespace ui
