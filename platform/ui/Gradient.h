#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Point.h"
#include "platform/ui/Rect.h"

#include <optional>
#include <utility>
#include <vector>

namespace ui {

// A linear colour ramp through stops at locations 0…1. Before the first stop and after the last the end colours
// hold; two stops may share a location.
class Gradient {
public:
    struct Stop {
        Color color;
        double location = 0.0;
        bool operator==(const Stop&) const = default;
    };
    // Options for drawFromPoint: paint beyond the start and end points with the end colours.
    static constexpr int kDrawsBeforeStartingLocation = 0x01;
    static constexpr int kDrawsAfterEndingLocation = 0x02;

    // nullopt with fewer than two stops, as the platform refuses such gradients.
    static std::optional<Gradient> withColorsAndLocations(std::vector<Stop> stops);
    // The colours spaced evenly from 0 to 1.
    static std::optional<Gradient> withColors(const std::vector<Color>& colors);
    static Gradient fromTo(Color start, Color end);

    const std::vector<Stop>& stops() const { return stops_; }
    int numberOfColorStops() const { return static_cast<int>(stops_.size()); }
    Color interpolatedColorAtLocation(double location) const;

    // Fills the rectangle; the ramp runs through its centre at `angle` degrees (counter-clockwise from +x) and
    // spans it exactly, so the first and last colours reach the far corners.
    void drawInRect(const Rect& rect, double angle) const;
    // The same over the path's bounds, clipped to the path.
    void drawInPath(const BezierPath& path, double angle) const;
    // Paints the current clip area along start→end.
    void drawFromPoint(Point start, Point end, int options) const;
    // The ramp's end points that drawInRect uses.
    static std::pair<Point, Point> endPointsForRect(const Rect& rect, double angle);

    bool operator==(const Gradient&) const = default;

private:
    explicit Gradient(std::vector<Stop> stops) : stops_(std::move(stops)) {}
    std::vector<Stop> stops_;
};

} // namespace ui
