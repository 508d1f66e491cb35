#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

// A button filled with a fixed two-colour gradient, its title 3 points below the top. A double click acts once.
class OVDualColorButton : public ui::Button {
public:
    explicit OVDualColorButton(ui::Rect frame = {}) : ui::Button(frame) {}

    void drawRect(const ui::Rect& dirtyRect) override;
    void mouseDown(const ui::Event& event) override;

private:
    double cornerRadius_ = 2.0;
    ui::Color color1_ = ui::Color::rgb(0.41796875, 0.1640625, 0.984375);
    ui::Color color2_ = ui::Color::rgb(0.76171875, 0.18359375, 0.9765625);
    double location1_ = 0.0;
    double location2_ = 1.0;
    double gradientAngle_ = 0.0;
};
