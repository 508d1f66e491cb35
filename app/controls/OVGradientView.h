#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <vector>

// Fills its bounds with its colours spaced evenly from 0 to 1 at an angle; draws nothing when they make no gradient
// (fewer than two).
class OVGradientView : public ui::View {
public:
    explicit OVGradientView(ui::Rect frame = {});

    const std::vector<ui::Color>& colors() const { return colors_; }
    void setColors(std::vector<ui::Color> colors) { colors_ = std::move(colors); }
    double gradientAngle() const { return gradientAngle_; }
    void setGradientAngle(double angle) { gradientAngle_ = angle; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    std::vector<ui::Color> colors_{ui::Color::whiteColor(), ui::Color::black()};
    double gradientAngle_ = 315.0;
};
