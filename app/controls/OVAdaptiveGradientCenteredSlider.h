#pragma once

#include "app/controls/Model.h"
#include "app/controls/OVOrvoGradientSlider.h"

#include "platform/ui/Control.h"

#include <memory>

// A wrapper around a centre-based gradient slider (pill knob, 6-point track) that fills the wrapper; its value,
// alternate and inactive looks and track colour are mirrored in its model, which is written before the wrapper's
// own action goes out.
class OVAdaptiveGradientCenteredSlider : public ui::Control {
public:
    explicit OVAdaptiveGradientCenteredSlider(ui::Rect frame = {});

    const std::shared_ptr<OVOrvoGradientSlider>& slider() const { return slider_; }
    Model& sliderModel() { return sliderModel_; }
    double minValue() const { return minValue_; }
    void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    bool isCenterBased = true;
    double trackHeight = 4.0;
    double notchWidth() const { return notchWidth_; }
    void setNotchWidth(double width);
    double notchHeight() const { return notchHeight_; }
    void setNotchHeight(double height);

    void setTrackFillColor(ui::Color color);
    void setUseAlternateGradient(bool alternate);
    void setDeactiveState(bool inactive);

    void setEnabled(bool enabled) override;
    void appKitSliderChanged(ui::Control* sender);

private:
    void setUpSlider();
    void applyValueRange();

    std::shared_ptr<OVOrvoGradientSlider> slider_;
    Model sliderModel_;
    double minValue_ = -1.0;
    double maxValue_ = 1.0;
    double notchWidth_ = 2.0;
    double notchHeight_ = 6.0;
};
