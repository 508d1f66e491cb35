#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

// A text button underlined near its bottom edge, the title standing on the line.
class OVUnderlineButton : public ui::Button {
public:
    explicit OVUnderlineButton(ui::Rect frame = {}) : ui::Button(frame) {}

    ui::Color lineColor() const { return lineColor_; }
    void setLineColor(ui::Color color) { lineColor_ = color; }

    // The line's y: 3 points above the bottom edge, 10 on systems before 10.14.
    double lineY() const;
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color lineColor_ = ui::Color::rgb(0.46875, 0.671875, 0.99609375);
};
