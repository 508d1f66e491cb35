#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/SliderCell.h"

#include <optional>

// The cell of the product's horizontal slider: a rounded track in the track colour, a gradient fill from the start up
// to the value, and an oval knob in the gradient's colour at the value or a white capsule. It draws y-up (its slider
// is not flipped). The knob rectangle, the value under the pointer and the keyboard step are the platform cell's.
// A range whose maximum equals its minimum draws at fraction 0 (likewise a value that is not a number).
class OVOrvoSliderCell : public ui::SliderCell {
public:
    static constexpr const char* kSliderMouseUpNotification = "SliderMouseUpNotification";
    // Marks the constructor of a cell decoded from an interface file.
    struct InterfaceFile {};

    // From code: every gradient, inset geometry, a 4-point track.
    OVOrvoSliderCell();
    // From an interface file: the normal and alternate gradients only; no inactive gradients, no inset, no track
    // height until the owner sets them.
    explicit OVOrvoSliderCell(InterfaceFile);

    bool deactiveState() const { return deactiveState_; }
    void setDeactiveState(bool inactive);
    bool useAlternateGradient() const { return useAlternateGradient_; }
    void setUseAlternateGradient(bool alternate);
    bool useDeactiveGradient() const { return useDeactiveGradient_; }
    void setUseDeactiveGradient(bool uses) { useDeactiveGradient_ = uses; }
    bool shouldAddInset() const { return shouldAddInset_; }
    void setShouldAddInset(bool inset) { shouldAddInset_ = inset; }
    bool hideKnob() const { return hideKnob_; }
    void setHideKnob(bool hide) { hideKnob_ = hide; }
    bool shouldAddStroke() const { return shouldAddStroke_; }
    void setShouldAddStroke(bool stroke) { shouldAddStroke_ = stroke; }
    bool useEllipticalKnob() const { return useEllipticalKnob_; }
    void setUseEllipticalKnob(bool elliptical);
    std::optional<ui::Color> sliderTrackFillColor() const { return sliderTrackFillColor_; }
    void setSliderTrackFillColor(std::optional<ui::Color> color) { sliderTrackFillColor_ = color; }
    double trackHeight() const { return trackHeight_; }
    void setTrackHeight(double height) { trackHeight_ = height; }

    // Regular, unless the glass look is on and its slider is asked for; then the size set.
    ui::ControlSize controlSize() const override;
    // The gradient for the inactive and alternate flags; an interface-file cell without inactive gradients falls
    // back to its active ones.
    const ui::Gradient& sliderGradient() const;
    virtual ui::Rect sliderbarRect() const;
    virtual void drawRectFromStartToEnd();
    virtual void drawRectFromStartToKnob(double end);
    // (value − min) / (max − min), 0 for an empty range or a value that is not a number.
    double valueFraction() const;

    void drawBarInside(const ui::Rect& rect, bool flipped) override;
    void drawKnob(const ui::Rect& knobRect) override;
    uint32_t hitTestForEvent(const ui::Event& event, const ui::Rect& frame, ui::View* view) override;
    bool continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) override;
    void stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) override;
    // Ends tracking as the platform cell does, posting the mouse-up notification only when asked.
    void stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp, bool postNotification);

protected:
    // The track's thickness: trackHeight with the stroke, one point less without.
    double thickness() const { return shouldAddStroke_ ? trackHeight_ : trackHeight_ - 1; }
    void redrawControlView() const;

private:
    ui::Gradient gradient_;
    ui::Gradient highlightGradient_;
    std::optional<ui::Gradient> deactiveGradient_;
    std::optional<ui::Gradient> deActiveHighlightGradient_;
    bool deactiveState_ = false;
    bool useAlternateGradient_ = false;
    bool useDeactiveGradient_ = false;
    bool shouldAddInset_ = true;
    bool hideKnob_ = false;
    bool shouldAddStroke_ = false;
    bool useEllipticalKnob_ = false;
    std::optional<ui::Color> sliderTrackFillColor_;
    double trackHeight_ = 4.0;
};
