#pragma once

#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/controls/OVOrvoGradientSlider.h"

#include <memory>

// A wrapper around a centre-based gradient slider (pill knob, 6-point track, -1 to 1) that fills the wrapper; its
// value, alternate and inactive looks and track colour are mirrored in its model, which is written before the
// wrapper's own action goes out.
class OVAdaptiveGradientCenteredSlider : public OVAdaptiveGradientSlider {
public:
    explicit OVAdaptiveGradientCenteredSlider(ui::Rect frame = {});

    // The inner slider, as the gradient slider it is.
    const std::shared_ptr<OVOrvoGradientSlider>& slider() const { return gradientSlider_; }
    bool isCenterBased = true;
    double trackHeight = 4.0;
    double notchWidth() const { return notchWidth_; }
    void setNotchWidth(double width);
    double notchHeight() const { return notchHeight_; }
    void setNotchHeight(double height);

    void setUseAlternateGradient(bool alternate);
    void setDeactiveState(bool inactive);

private:
    std::shared_ptr<OVOrvoGradientSlider> gradientSlider_;
    double notchWidth_ = 2.0;
    double notchHeight_ = 6.0;
};
