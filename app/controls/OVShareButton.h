#pragma once

#include "platform/ui/Button.h"

// A share target: its image centred at the top and the title below it.
class OVShareButton : public ui::Button {
public:
    explicit OVShareButton(ui::Rect frame = {}) : ui::Button(frame) {}

    double offset() const { return offset_; }
    void setOffset(double offset) { offset_ = offset; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double offset_ = 10.0;
    bool isSelected_ = false;
};
