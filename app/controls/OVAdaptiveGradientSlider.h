#pragma once

#include "app/controls/Model.h"
#include "app/controls/OVOrvoSlider.h"
#include "app/controls/OVOrvoSliderCell.h"

#include "platform/ui/Control.h"

#include <memory>

// The volume-boost slider: a gradient slider (pill knob, 6-point track) filling the control, whose value is kept in
// a model that is written before the control's own action goes out. Owners set a value by writing both the model and
// the inner slider, and switch the looks on both.
class OVAdaptiveGradientSlider : public ui::Control {
public:
    explicit OVAdaptiveGradientSlider(ui::Rect frame = {});

    const std::shared_ptr<OVOrvoSlider>& slider() const { return slider_; }
    Model& sliderModel() { return sliderModel_; }
    double minValue() const { return minValue_; }
    void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    void setTrackFillColor(ui::Color color);

    void setEnabled(bool enabled) override;
    void appKitSliderChanged(ui::Control* sender);

protected:
    // A variant with its own inner slider and cell (sized to the control's bounds) and its own lower end.
    OVAdaptiveGradientSlider(ui::Rect frame, std::shared_ptr<OVOrvoSlider> slider, std::shared_ptr<OVOrvoSliderCell> cell,
                             double minValue);
    void applyValueRange();

private:
    std::shared_ptr<OVOrvoSlider> slider_;
    Model sliderModel_;
    double minValue_ = 0.0;
    double maxValue_ = 1.0;
};
