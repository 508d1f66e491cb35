#pragma once

#include "app/controls/OVAbstractHoverButton.h"

// A hover button drawn lighter under the pointer and lighter still while pressed there.
class OVImageHoverButton : public OVAbstractHoverButton {
public:
    explicit OVImageHoverButton(ui::Rect frame = {}) : OVAbstractHoverButton(frame) {}

    // 0.75 pressed under the pointer, 0.9 under it, 1 elsewhere.
    double drawingAlpha() const;
    void drawRect(const ui::Rect& dirtyRect) override;
    bool allowsVibrancy() const override { return false; }
};
