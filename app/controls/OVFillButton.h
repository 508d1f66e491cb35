#pragma once

#include "app/controls/OVCustomButton.h"

// A custom button with a fixed, simpler layout: the title sits 5 points above centre.
class OVFillButton : public OVCustomButton {
public:
    explicit OVFillButton(ui::Rect frame = {}) : OVCustomButton(frame) {}

    void drawRect(const ui::Rect& dirtyRect) override;
};
