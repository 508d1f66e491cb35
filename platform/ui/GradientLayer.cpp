/*
 * Holds the colours, optional locations and end points of a gradient layer and builds a fresh
 * Gradient from them each time it draws. The setters report changes to Layer, and the two points
 * can also be reached by key path, which is what makes them animatable; other keys go on to Layer.
 */
#include "platform/ui/GradientLayer.h"

#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

void GradientLayer::setColors(std::vector<Color> colors) {
    colors_ = std::move(colors);
    propertyDidChange();
}

void GradientLayer::setLocations(std::optional<std::vector<double>> locations) {
    locations_ = std::move(locations);
    propertyDidChange();
}

void GradientLayer::setStartPoint(Point point) {
    if (point != startPoint_) {
        // Announced while startPoint_ still holds the old value, so this has to come before the
        // assignment; setting an equal point reports nothing.
        propertyWillChange("startPoint", point);
        startPoint_ = point;
        propertyDidChange();
    }
}

void GradientLayer::setEndPoint(Point point) {
    if (point != endPoint_) {
        propertyWillChange("endPoint", point);
        endPoint_ = point;
        propertyDidChange();
    }
}

AnimationValue GradientLayer::valueForKeyPath(std::string_view keyPath) const {
    if (keyPath == "startPoint") {
        return startPoint_;
    }
    if (keyPath == "endPoint") {
        return endPoint_;
    }
    return Layer::valueForKeyPath(keyPath);
}

void GradientLayer::setValueForKeyPath(const AnimationValue& value, std::string_view keyPath) {
    // A value that is not a Point falls through to Layer even under these two keys.
    if (const Point* p = std::get_if<Point>(&value); p && keyPath == "startPoint") {
        setStartPoint(*p);
    } else if (p && keyPath == "endPoint") {
        setEndPoint(*p);
    } else {
        Layer::setValueForKeyPath(value, keyPath);
    }
}

bool GradientLayer::isAnimatableKeyPath(std::string_view keyPath) const {
    return keyPath == "startPoint" || keyPath == "endPoint" || Layer::isAnimatableKeyPath(keyPath);
}

void GradientLayer::drawInContext(GraphicsContext& context) const {
    if (colors_.empty()) {
        return;
    }
    std::vector<Gradient::Stop> stops;
    for (size_t i = 0; i < colors_.size(); ++i) {
        // Colours beyond the end of a short location list take their evenly spaced place: with
        // four colours and two locations, the third gets 2/3.
        double location =
            locations_ && i < locations_->size()
                ? (*locations_)[i]
                : (colors_.size() > 1 ? static_cast<double>(i) / static_cast<double>(colors_.size() - 1) : 0.0);
        stops.push_back({colors_[i], location});
    }
    // Gradient needs two stops, so a single colour is repeated at 1 and fills the bounds evenly.
    if (stops.size() == 1) {
        stops.push_back({colors_[0], 1.0});
    }
    auto gradient = Gradient::withColorsAndLocations(std::move(stops));
    if (!gradient) {
        return;
    }
    Rect b = bounds();
    Point s = presented("startPoint", startPoint_), e = presented("endPoint", endPoint_);
    context.clipToRect(b);
    // Unit points scale with the bounds: (1, 0.5) in a 100 by 10 layer at the origin becomes (100,
    // 5).
    context.drawLinearGradient(*gradient, {b.minX() + s.x * b.width(), b.minY() + s.y * b.height()},
                               {b.minX() + e.x * b.width(), b.minY() + e.y * b.height()},
                               Gradient::kDrawsBeforeStartingLocation | Gradient::kDrawsAfterEndingLocation);
}

} // namespace ui
