#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <optional>

// A band along the bottom edge: a line on y = 0 as thick as the view is high, so half of it lies outside and the
// visible band is half the view's height. Without a colour it draws nothing.
class OVHorizontalLine : public ui::View {
public:
    explicit OVHorizontalLine(ui::Rect frame = {});

    const std::optional<ui::Color>& lineColor() const { return lineColor_; }
    void setLineColor(std::optional<ui::Color> color) { lineColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    std::optional<ui::Color> lineColor_;
};
