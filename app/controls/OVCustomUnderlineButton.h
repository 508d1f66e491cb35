#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

// A centred text button with an underline. The line sits a full button height below the title's centred top, so
// it falls outside the bounds unless the title fills the button; callers rely on that placement.
class OVCustomUnderlineButton : public ui::Button {
public:
    explicit OVCustomUnderlineButton(ui::Rect frame = {}) : ui::Button(frame) {}

    ui::Color lineColor() const { return lineColor_; }
    void setLineColor(ui::Color color) { lineColor_ = color; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color lineColor_ = ui::Color::rgb(0.46875, 0.671875, 0.99609375);
};
