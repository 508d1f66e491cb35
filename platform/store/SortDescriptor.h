#pragma once

#include <string>
#include <utility>

namespace store {

// Orders fetch results by an attribute, possibly through to-one relationships ("played_On.playDate"). Strings
// compare by code point; objects without a value come first in ascending order, last in descending order.
struct SortDescriptor {
    SortDescriptor(std::string key, bool ascending = true) : key(std::move(key)), ascending(ascending) {}

    std::string key;
    bool ascending;
};

} // namespace store
