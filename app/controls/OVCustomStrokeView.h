#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A plain fill under a rounded 2-point border stroked inside its own clip, so the inner point shows.
class OVCustomStrokeView : public ui::View {
public:
    explicit OVCustomStrokeView(ui::Rect frame = {});

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    ui::Color strokeColor() const { return strokeColor_; }
    void setStrokeColor(ui::Color color) { strokeColor_ = color; }
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double cornerRadius_ = 4.0;
    ui::Color strokeColor_ = ui::Color::deviceRGB(1, 1, 1, 0.56);
    ui::Color backgroundColor_ = ui::Color::clear();
};
