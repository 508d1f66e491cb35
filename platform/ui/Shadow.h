#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Size.h"

namespace ui {

// A drop shadow for what is drawn while it is set: offset in points (positive height moves it up on screen,
// whatever the view's flipping), Gaussian blur radius, and colour.
class Shadow {
public:
    Shadow() = default;
    Shadow(Size offset, double blurRadius, Color color) : offset_(offset), blurRadius_(blurRadius), color_(color) {}

    Size shadowOffset() const { return offset_; }
    void setShadowOffset(Size offset) { offset_ = offset; }
    double shadowBlurRadius() const { return blurRadius_; }
    void setShadowBlurRadius(double radius) { blurRadius_ = radius; }
    Color shadowColor() const { return color_; }
    void setShadowColor(Color color) { color_ = color; }

    // Makes this the shadow of the current graphics state (nothing happens without a current context).
    void set() const;

    bool operator==(const Shadow&) const = default;

private:
    Size offset_;
    double blurRadius_ = 0.0;
    Color color_ = Color::black().withAlphaComponent(1.0 / 3.0);
};

} // namespace ui
