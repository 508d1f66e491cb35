#pragma once

#include "app/controls/OVOverlayView.h"

// The overlay with a half-dark tint (black at alpha 0.3).
class OVCardBackgroundView : public OVOverlayView {
public:
    explicit OVCardBackgroundView(ui::Rect frame = {});

protected:
    void ov_initializeColor() override { setOverlayColor(ui::Color::black().withAlphaComponent(0.3)); }
};
