#pragma once

#include "app/controls/OVCustomSliderCell.h"
#include "app/controls/OVLiquidGlassSliderModel.h"

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Slider.h"

#include <memory>

// A wrapper around an inner slider with the product's two-colour look (an `OVCustomSliderCell`, pill knob) that fills
// the wrapper. The inner slider's changes reach the model first and then go out as the wrapper's own action; the
// owner reads the value from the model and shows one by writing both the model and the inner slider.
class OVAdaptiveSlider : public ui::Control {
public:
    explicit OVAdaptiveSlider(ui::Rect frame = {});

    const std::shared_ptr<ui::Slider>& slider() const { return slider_; }
    OVLiquidGlassSliderModel& sliderModel() { return sliderModel_; }
    double minValue() const { return minValue_; }
    void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    void setFillColor(ui::Color color);
    void setUnfillColor(ui::Color color);
    void setTrackHeight(double height);

    void setEnabled(bool enabled) override;
    void appKitSliderChanged(ui::Control* sender);

private:
    void setUpSlider();
    void applyConfiguration();

    std::shared_ptr<ui::Slider> slider_;
    OVLiquidGlassSliderModel sliderModel_;
    double minValue_ = 0.0;
    double maxValue_ = 1.0;
    ui::Color fillColor_ = ui::Color::systemBlue();
    ui::Color unfillColor_ = ui::Color::darkGray();
    double trackHeight_ = 4.0;
};
