#pragma once

#include "app/controls/OVLinearGradientView.h"

// The linear gradient view's ramp inside a rectangle with corners of radius 6, starting at location 0.
class OVRoundCorneredLinearGradientView : public OVLinearGradientView {
public:
    explicit OVRoundCorneredLinearGradientView(ui::Rect frame = {});

    void drawRect(const ui::Rect& dirtyRect) override;
};
