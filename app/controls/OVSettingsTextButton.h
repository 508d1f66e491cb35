#pragma once

#include "platform/ui/Button.h"

// A text button whose title sits 3 points above the vertical centre.
class OVSettingsTextButton : public ui::Button {
public:
    explicit OVSettingsTextButton(ui::Rect frame = {}) : ui::Button(frame) {}

    void drawRect(const ui::Rect& dirtyRect) override;
};
