#pragma once

#include "app/controls/OVTwoStateSwitchCell.h"
#include "platform/ui/Slider.h"

// A two-position switch that flips on every click with its knob gliding, and answers the arrow keys and assistive
// technology. Setting the state from code sends no action.
class OVTwoStateSwitch : public ui::Slider {
public:
    explicit OVTwoStateSwitch(ui::Rect frame = {});

    OVTwoStateSwitchCell* switchCell() const;
    int state() const;
    void setState(int state);
    void setState(int state, bool animated);
    void ov_triggerAccessibilityNotification() { postAccessibilityValueChanged(); }

    void keyDown(const ui::Event& event) override;
    fnd::Value accessibilityValue() const override;
    bool accessibilityPerformPress() override;

private:
    void ov_initialize();
};
