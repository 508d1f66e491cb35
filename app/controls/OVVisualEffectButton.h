#pragma once

#include "app/controls/OVSmallStrokeButton.h"

// A small stroke button placed on vibrant backgrounds, which it never blends with.
class OVVisualEffectButton : public OVSmallStrokeButton {
public:
    explicit OVVisualEffectButton(ui::Rect frame = {}) : OVSmallStrokeButton(frame) {}

    bool allowsVibrancy() const override { return false; }
};
