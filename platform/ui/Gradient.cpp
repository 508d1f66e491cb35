/*
 * Builds gradients from stops and turns an angle and a rectangle into the two points a ramp is
 * drawn between. The factories that can fail check for two stops and leave stops_ ordered by
 * location, which interpolatedColorAtLocation depends on. The draw methods do no colour work
 * themselves: they pass the gradient to the current GraphicsContext and do nothing when there is
 * none.
 */
#include "platform/ui/Gradient.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

std::optional<Gradient> Gradient::withColorsAndLocations(std::vector<Stop> stops) {
    if (stops.size() < 2) {
        return std::nullopt;
    }
    // Stability matters for stops that share a location: their given order decides which colour
    // lies on which side of the hard edge.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
    return Gradient(std::move(stops));
}

std::optional<Gradient> Gradient::withColors(const std::vector<Color>& colors) {
    if (colors.size() < 2) {
        return std::nullopt;
    }
    std::vector<Stop> stops;
    for (size_t i = 0; i < colors.size(); ++i) {
        // Three colours land at 0, 0.5 and 1; the size check above keeps the divisor at 1 or more.
        stops.push_back({colors[i], static_cast<double>(i) / static_cast<double>(colors.size() - 1)});
    }
    return Gradient(std::move(stops));
}

Gradient Gradient::fromTo(Color start, Color end) {
    return Gradient({{start, 0.0}, {end, 1.0}});
}

Color Gradient::interpolatedColorAtLocation(double location) const {
    if (location <= stops_.front().location) {
        return stops_.front().color;
    }
    if (location >= stops_.back().location) {
        return stops_.back().color;
    }
    size_t i = 0;
    // Using <= steps past coincident stops, so stop i + 1 lies strictly beyond location and the
    // division below never has a zero divisor.
    while (i + 1 < stops_.size() && stops_[i + 1].location <= location) {
        ++i;
    }
    const Stop& a = stops_[i];
    const Stop& b = stops_[i + 1];
    double t = (location - a.location) / (b.location - a.location);
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return Color::rgb(
        mix(a.color.redComponent(), b.color.redComponent()), mix(a.color.greenComponent(), b.color.greenComponent()),
        mix(a.color.blueComponent(), b.color.blueComponent()), mix(a.color.alphaComponent(), b.color.alphaComponent()));
}

std::pair<Point, Point> Gradient::endPointsForRect(const Rect& rect, double angle) {
    double radians = angle * std::numbers::pi / 180.0;
    double dx = std::cos(radians);
    double dy = std::sin(radians);
    // Cosine and sine of quarter turns come out a hair off 0 or 1; rounding makes those end points
    // exact.
    if (std::fmod(angle, 90.0) == 0.0) {
        dx = std::round(dx);
        dy = std::round(dy);
    }
    // This is the rectangle's half extent projected onto the direction: 100 by 50 gives 50 at 0°
    // and 25 at 90°.
    double half = rect.width() / 2 * std::abs(dx) + rect.height() / 2 * std::abs(dy);
    Point c = rect.center();
    return {{c.x - dx * half, c.y - dy * half}, {c.x + dx * half, c.y + dy * half}};
}

void Gradient::drawInRect(const Rect& rect, double angle) const {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    auto [start, end] = endPointsForRect(rect, angle);
    context->save();
    context->clipToRect(rect);
    context->drawLinearGradient(*this, start, end, kDrawsBeforeStartingLocation | kDrawsAfterEndingLocation);
    context->restore();
}

void Gradient::drawInPath(const BezierPath& path, double angle) const {
    auto* context = GraphicsContext::current();
    if (!context) {
        return;
    }
    auto [start, end] = endPointsForRect(path.bounds(), angle);
    context->save();
    context->clipToPath(path);
    context->drawLinearGradient(*this, start, end, kDrawsBeforeStartingLocation | kDrawsAfterEndingLocation);
    context->restore();
}

void Gradient::drawFromPoint(Point start, Point end, int options) const {
    if (auto* context = GraphicsContext::current()) {
        context->drawLinearGradient(*this, start, end, options);
    }
}

} // namespace ui
