#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// Fills its bounds with a two-stop linear gradient at an angle (degrees, counter-clockwise from +x). The defaults
// are the product's dark wine ramp, given as fractions over 256.
class OVLinearGradientView : public ui::View {
public:
    explicit OVLinearGradientView(ui::Rect frame = {});

    ui::Color startingColor() const { return startingColor_; }
    void setStartingColor(ui::Color color) { startingColor_ = color; }
    ui::Color endingColor() const { return endingColor_; }
    void setEndingColor(ui::Color color) { endingColor_ = color; }
    double startingLocation() const { return startingLocation_; }
    void setStartingLocation(double location) { startingLocation_ = location; }
    double endingLocation() const { return endingLocation_; }
    void setEndingLocation(double location) { endingLocation_ = location; }
    double gradientAngle() const { return gradientAngle_; }
    void setGradientAngle(double angle) { gradientAngle_ = angle; }

    void drawRect(const ui::Rect& dirtyRect) override;

protected:
    ui::Color startingColor_ = ui::Color::rgb(13 / 256.0, 13 / 256.0, 16 / 256.0);
    ui::Color endingColor_ = ui::Color::rgb(70 / 256.0, 16 / 256.0, 37 / 256.0);
    double startingLocation_ = 0.55;
    double endingLocation_ = 1.0;
    double gradientAngle_ = 315.0;
};
