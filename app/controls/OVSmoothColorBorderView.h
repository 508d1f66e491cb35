#pragma once

#include "app/controls/OVColorBorderView.h"

// A rounded plate one point inside the bounds, filled under its own clip, with its border (of `strokeWidth`)
// stroked whole and unclipped only when `canDrawStroke` is set. Defaults: half-point border, clear background.
class OVSmoothColorBorderView : public OVColorBorderView {
public:
    explicit OVSmoothColorBorderView(ui::Rect frame = {});

    void drawRect(const ui::Rect& dirtyRect) override;
};
