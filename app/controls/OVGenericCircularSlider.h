#pragma once

#include "app/controls/OVSliderType.h"

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/Image.h"

#include <memory>
#include <optional>

// The round knob of the effect tiles: a circular track, a value arc from the track's start (or from the top for the
// centre-based types) to the value, optional pictures and a small round knob at the arc's end. Dragging or clicking
// anywhere sets the value from the pointer's angle about the centre and sends the action. Angles are degrees
// counter-clockwise from +x, in the control's unflipped coordinates. Made only by interface builders.
//
// Guarded where the product divided by zero: an empty range puts the value at the minimum's angle. The tick type
// snaps up to the next of `numberOfTicks` equal steps of the range (the product's rounding when the ticks equal the
// range's width), and does not snap without ticks.
class OVGenericCircularSlider : public ui::Control {
public:
    struct InterfaceFile {};
    static constexpr const char* kTickImageName = "pitch_tick";
    static constexpr double kKnobRadius = 4.0;

    struct Angles {
        double trackStart, trackEnd, atMinimum, atMaximum;
    };
    static Angles anglesFor(OVSliderType type);

    OVGenericCircularSlider(ui::Rect frame, InterfaceFile);

    OVSliderType sliderType() const { return sliderType_; }
    // eDisabledSlider also disables the control and pins both values to the minimum.
    void setSliderType(OVSliderType type);

    float minimumValue = -5.0f;
    float maximumValue = 5.0f;
    std::optional<ui::Gradient> fillGradientColor;
    ui::Color fillColor = ui::Color::whiteColor();
    ui::Color unFillColor = ui::Color::red();
    ui::Color knobColor = ui::Color::black();
    ui::Color disabledFillColor = ui::Color::darkGray();
    ui::Color disabledUnFillColor = ui::Color::darkGray().withAlphaComponent(0.3);
    ui::Color disabledKnobColor = ui::Color::darkGray();
    double strokeWidth = 2.0;
    int numberOfTicks = 10;
    std::optional<double> sliderRadius;
    std::shared_ptr<ui::Image> centreImage;
    std::shared_ptr<ui::Image> minimumImage;
    std::shared_ptr<ui::Image> maximumImage;

    float currentValue() const { return currentValue_; }
    // Clamped to the range; the disabled type keeps the minimum.
    void setCurrentValue(float value);
    float tickSliderValue() const { return tickSliderValue_; }
    void setTickSliderValue(float value);
    ui::Point thumbCenterPoint() const { return thumbCenterPoint_; }

    ui::Point centre() const;
    double radius() const;
    // The drawing angle of a value, and the value of a point (before clamping).
    double angleForValue(float value) const;
    float valueForPoint(ui::Point point) const;

    bool isFlipped() const override { return false; }
    void setEnabled(bool enabled) override;
    void drawRect(const ui::Rect& dirtyRect) override;
    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

private:
    void trackPointer(const ui::Event& event);

    OVSliderType sliderType_ = OVSliderType::eSemiCircularSlider;
    ui::Point thumbCenterPoint_;
    float currentValue_ = 0.0f;
    float tickSliderValue_ = 0.0f;
};
