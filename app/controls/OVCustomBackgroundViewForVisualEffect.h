#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A translucent plate for a visual-effect view, with rounded corners when given a radius. Setters only store.
class OVCustomBackgroundViewForVisualEffect : public ui::View {
public:
    explicit OVCustomBackgroundViewForVisualEffect(ui::Rect frame = {});

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }
    double radius() const { return radius_; }
    void setRadius(double radius) { radius_ = radius; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color backgroundColor_ = ui::Color::rgb(0.059, 0.098, 0.133, 0.8);
    double radius_ = 0.0;
};
