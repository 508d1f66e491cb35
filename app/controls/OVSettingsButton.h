#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

// One half of a segmented tab pair: rounded on its outer side and open on the side it shares with its partner,
// filled while selected.
class OVSettingsButton : public ui::Button {
public:
    explicit OVSettingsButton(ui::Rect frame = {});

    double offset() const { return offset_; }
    void setOffset(double offset) { offset_ = offset; }
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }
    ui::Color strokeColor() const { return strokeColor_; }
    void setStrokeColor(ui::Color color) { strokeColor_ = color; }
    bool isLeftCorner() const { return isLeftCorner_; }
    void setIsLeftCorner(bool left) { isLeftCorner_ = left; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected) { isSelected_ = selected; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    double offset_ = 0.0;
    ui::Color backgroundColor_;
    ui::Color strokeColor_;
    bool isLeftCorner_ = false;
    bool isSelected_ = false;
};
