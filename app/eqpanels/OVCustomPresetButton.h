#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

// The preset list's footer button ("Edit"/"Done"): the face filled with one colour and only the centred title over
// it.
class OVCustomPresetButton : public ui::Button {
public:
    explicit OVCustomPresetButton(ui::Rect frame = {});

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color);

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    ui::Color backgroundColor_ = ui::Color::rgb(0.19921875, 0.2109375, 0.24609375, 1);
};
