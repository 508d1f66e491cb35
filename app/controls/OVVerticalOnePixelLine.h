#pragma once

#include "app/controls/OVHorizontalOnePixelLine.h"

// The half-point separator along the right edge, 0.1 point inside it, sized by the bounds.
class OVVerticalOnePixelLine : public OVHorizontalOnePixelLine {
public:
    using OVHorizontalOnePixelLine::OVHorizontalOnePixelLine;

    void drawRect(const ui::Rect& dirtyRect) override;
};
