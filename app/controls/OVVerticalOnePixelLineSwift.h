#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A half-point line along the right edge, 0.1 point inside it.
class OVVerticalOnePixelLineSwift : public ui::View {
public:
    explicit OVVerticalOnePixelLineSwift(ui::Rect frame = {});

    ui::Color lineColor() const { return lineColor_; }
    void setLineColor(ui::Color color) { lineColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color lineColor_ = ui::Color::rgb(255 / 256.0, 255 / 256.0, 255 / 256.0);
};
