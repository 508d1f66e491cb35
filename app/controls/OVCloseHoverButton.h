#pragma once

#include "app/controls/OVAbstractHoverButton.h"

// A close button whose picture is "close_hover" under the pointer and "close" elsewhere.
class OVCloseHoverButton : public OVAbstractHoverButton {
public:
    explicit OVCloseHoverButton(ui::Rect frame = {}) : OVAbstractHoverButton(frame) {}

    void drawRect(const ui::Rect& dirtyRect) override;
};
