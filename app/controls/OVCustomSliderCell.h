#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/SliderCell.h"

// The product's look for a platform slider: a thin rounded track with its own colours left and right of the value,
// and a round or pill-shaped knob. A click anywhere on the control tracks, and every release posts
// "kappVolumeSliderMouseUpNotification" with the cell as object. A range whose maximum equals its minimum fills
// nothing.
class OVCustomSliderCell : public ui::SliderCell {
public:
    static constexpr const char* kMouseUpNotification = "kappVolumeSliderMouseUpNotification";

    OVCustomSliderCell();

    ui::Color rightPathColor;
    ui::Color leftPathColor;
    ui::Color knobColor = ui::Color::whiteColor();
    double trackHeight = 3.0;
    ui::Color disabledColor = ui::Color::rgb(92 / 256.0, 93 / 256.0, 93 / 256.0);
    bool useEllipticalKnob = false;

    // (x + t/2, h/2 − t/2, w − 2t, t) of the control view's bounds; zero without a control view.
    ui::Rect trackRect() const;

    void drawBarInside(const ui::Rect& rect, bool flipped) override;
    void drawKnob(const ui::Rect& knobRect) override;
    uint32_t hitTestForEvent(const ui::Event& event, const ui::Rect& frame, ui::View* view) override;
    void stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) override;
};
