#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"

#include <cstdint>
#include <optional>
#include <vector>

// Path builders of the product's own shapes: a rectangle rounded at chosen corners and a smooth curve through
// points. Each call makes a new path.
class OVBezierPathShape {
public:
    // Corner bits (y grows upwards); bit 1 and the higher bits are ignored.
    static constexpr uint32_t kTopLeft = 2;
    static constexpr uint32_t kTopRight = 4;
    static constexpr uint32_t kBottomLeft = 8;
    static constexpr uint32_t kBottomRight = 16;
    static constexpr uint32_t kAllCorners = 30;

    OVBezierPathShape() = delete;

    // The radius is cut to half the shorter side. Every edge stops a radius short of its corners and then runs on
    // to a square corner or arcs round a rounded one, so the outline is the same rectangle whatever the mask.
    static ui::BezierPath bezierPathWithRoundedRect(const ui::Rect& rect, double cornerRadius, uint32_t cornerType);
    // A cubic Hermite curve through the points with tangents of half the neighbours' difference (one-sided at the
    // ends of an open curve); nothing for fewer than two points.
    static std::optional<ui::BezierPath> interpolateCGPointsWithHermite(const std::vector<ui::Point>& points,
                                                                        bool closed);
};
