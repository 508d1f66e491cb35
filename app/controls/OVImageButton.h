#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

// A button that centres its image and title as one group on a rounded background; the title sits 4 points above
// centre.
class OVImageButton : public ui::Button {
public:
    explicit OVImageButton(ui::Rect frame = {}) : ui::Button(frame) {}

    double offset() const { return offset_; }
    void setOffset(double offset) { offset_ = offset; }
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double offset_ = 10.0;
    ui::Color backgroundColor_ = ui::Color::blue();
    double cornerRadius_ = 4.0;
};
