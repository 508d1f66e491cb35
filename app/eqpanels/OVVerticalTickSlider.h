#pragma once

#include "app/eqpanels/OVVerticalTickSliderCell.h"
#include "app/eqpanels/OVVerticalTickSliderDelegate.h"

#include "app/controls/OVVerticalSlider.h"

#include <memory>

// The equalizer's level slider: an upright slider of tick dots that shifts all bands together. It swaps its cell for
// an `OVVerticalTickSliderCell` keeping what the old one was set to, draws flipped (the maximum at the top), leaves
// the arrow keys alone (Return and Escape go to the delegate instead) and lets the delegate refuse a drag.
class OVVerticalTickSlider : public OVVerticalSlider, public OVVerticalTickSliderCellDelegate {
public:
    explicit OVVerticalTickSlider(ui::Rect frame = {});
    ~OVVerticalTickSlider() override;

    // Replaces the cell by a new tick cell with the old one's action, target, range, value and tick settings.
    void ovInitialize();
    OVVerticalTickSliderCell* tickCell() const;

    float ghostMinValue() const { return ghostMinValue_; }
    void setGhostMinValue(float value);
    float ghostMaxValue() const { return ghostMaxValue_; }
    void setGhostMaxValue(float value);
    std::shared_ptr<OVVerticalTickSliderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVVerticalTickSliderDelegate> delegate) { delegate_ = std::move(delegate); }

    bool isFlipped() const override { return true; }
    bool shouldMoveTickSlider() override;
    void keyDown(const ui::Event& event) override;
    bool accessibilityPerformIncrement() override;
    bool accessibilityPerformDecrement() override;

private:
    float ghostMinValue_ = 0.0f;
    float ghostMaxValue_ = 0.0f;
    std::weak_ptr<OVVerticalTickSliderDelegate> delegate_;
};
