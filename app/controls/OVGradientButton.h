#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

// A button filled with a fixed three-colour gradient, its title centred on its measured height. A double click
// acts once.
class OVGradientButton : public ui::Button {
public:
    explicit OVGradientButton(ui::Rect frame = {}) : ui::Button(frame) {}

    double cornerRadius() const { return cornerRadius_; }
    double gradientAngle() const { return gradientAngle_; }

    void drawRect(const ui::Rect& dirtyRect) override;
    void mouseDown(const ui::Event& event) override;

protected:
    // The gradient over the bounds at an angle, under whatever clip is set.
    void drawGradient(double angle) const;
    // The whole title, vertically centred on its bounding height rounded up.
    void drawCentredTitle() const;

private:
    double cornerRadius_ = 3.0;
    ui::Color color1_ = ui::Color::rgb(0.06, 0.49, 0.82);
    ui::Color color2_ = ui::Color::rgb(0.51, 0.05, 0.80);
    ui::Color color3_ = ui::Color::rgb(0.75, 0.04, 0.22);
    double location1_ = 0.0;
    double location2_ = 0.69064534;
    double location3_ = 1.0;
    double gradientAngle_ = 0.0;
};
