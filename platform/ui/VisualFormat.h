#pragma once

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class LayoutConstraint;
class View;

// The visual constraint language: "H:|-27-[player]-27-|", "V:[player(64)]-15-|", "[a]-(>=8@750)-[b(==a)]".
// Orientation prefix, superview edges, spacing (a number, a metric name, "-" for the standard 8 points between views
// and 20 to an edge, nothing for 0), parenthesised predicate lists with ==, <=, >= and @priority, view sizes by number
// or by another view, and alignment options.
class VisualFormat {
public:
    static constexpr const char* kErrorDomain = "ui.VisualFormat";
    static constexpr double kStandardSpacing = 8.0;
    static constexpr double kStandardEdgeSpacing = 20.0;

    static fnd::Expected<std::vector<std::shared_ptr<LayoutConstraint>>>
    parse(std::string_view format, uint32_t options, const std::map<std::string, double>& metrics,
          const std::map<std::string, View*>& views);
};

} // namespace ui
