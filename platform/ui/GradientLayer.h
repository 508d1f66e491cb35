#pragma once

#include "platform/ui/Layer.h"

#include <optional>
#include <vector>

namespace ui {

// A layer filled with a linear gradient between two points given in the unit square of its bounds ((0, 0) is the
// bounds' origin corner). Without locations the colours are spread evenly.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> layer() { return std::make_shared<GradientLayer>(); }

    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> colors);
    const std::optional<std::vector<double>>& locations() const { return locations_; }
    void setLocations(std::optional<std::vector<double>> locations);
    Point startPoint() const { return startPoint_; }
    void setStartPoint(Point point);
    Point endPoint() const { return endPoint_; }
    void setEndPoint(Point point);

    AnimationValue valueForKeyPath(std::string_view keyPath) const override;
    void setValueForKeyPath(const AnimationValue& value, std::string_view keyPath) override;

protected:
    void drawInContext(GraphicsContext& context) const override;
    bool isAnimatableKeyPath(std::string_view keyPath) const override;

private:
    std::vector<Color> colors_;
    std::optional<std::vector<double>> locations_;
    Point startPoint_{0.5, 0.0};
    Point endPoint_{0.5, 1.0};
};

} // namespace ui
