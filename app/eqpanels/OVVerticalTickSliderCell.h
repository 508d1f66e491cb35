#pragma once

#include "app/eqpanels/OVVerticalTickSliderCellDelegate.h"

#include "platform/ui/Image.h"
#include "platform/ui/SliderCell.h"

#include <memory>

// The tick slider's cell, drawn from pictures only: a column of tick dots from the minimum (lowest) to the maximum,
// the dot at the knob lit, the dots nearest the two ghost values marked, and the knob picture. No bar. Its geometry
// gives the maximum the smallest y, so it is meant for a flipped control. Every release of the mouse posts
// "TickSliderMouseUpNotification".
class OVVerticalTickSliderCell : public ui::SliderCell {
public:
    static constexpr const char* kKnobImageName = "eq_slider";
    static constexpr const char* kTickImageName = "Contrain_slider_dot";
    static constexpr const char* kActiveTickImageName = "Contrain_indication";
    static constexpr const char* kGhostImageName = "Contrain_Peak";
    static constexpr const char* kMouseUpNotification = "TickSliderMouseUpNotification";
    static constexpr double kDisabledOpacity = 0.2;

    OVVerticalTickSliderCell();

    float ghostMinValue() const { return ghostMinValue_; }
    void setGhostMinValue(float value) { ghostMinValue_ = value; }
    float ghostMaxValue() const { return ghostMaxValue_; }
    void setGhostMaxValue(float value) { ghostMaxValue_ = value; }
    // Not owned: the slider that made the cell, which clears it when it goes.
    OVVerticalTickSliderCellDelegate* delegate() const { return delegate_; }
    void setDelegate(OVVerticalTickSliderCellDelegate* delegate) { delegate_ = delegate; }

    // Geometry (the drawing rectangle of the control view's bounds; an empty one without a control view).
    ui::Point knobPoint() const;
    ui::Point ghostMinPoint() const;
    ui::Point ghostMaxPoint() const;
    ui::Rect drawingRectForBounds(const ui::Rect& bounds) const override;
    ui::Rect rectOfTickMarkAtIndex(int index) const override;
    ui::Rect knobRectFlipped(bool flipped) const override;
    // The inverse of the knob point, so a drag moves the picture under the pointer.
    double valueForPoint(ui::Point point, const ui::Rect& bounds, bool flipped) const override;

    void drawWithFrame(const ui::Rect& frame, ui::View* view) override;
    void drawBarInside(const ui::Rect& rect, bool flipped) override;
    void drawKnob(const ui::Rect& knobRect) override;
    void drawTicks(const ui::Rect& drawingRect);
    void drawTickKnob(const ui::Rect& drawingRect);

    bool startTrackingAt(ui::Point point, ui::View* view) override;
    bool continueTracking(ui::Point lastPoint, ui::Point currentPoint, ui::View* view) override;
    void stopTracking(ui::Point lastPoint, ui::Point stopPoint, ui::View* view, bool mouseIsUp) override;

    std::shared_ptr<ui::Image> knobImage;
    std::shared_ptr<ui::Image> tickImage;
    std::shared_ptr<ui::Image> activeTickImage;
    std::shared_ptr<ui::Image> ghostImage;

private:
    void loadDefaultImages();
    ui::Size knobSize() const;
    ui::Rect controlDrawingRect() const;
    ui::Point pointForValue(double value) const;

    float ghostMinValue_ = 0.0f;
    float ghostMaxValue_ = 0.0f;
    OVVerticalTickSliderCellDelegate* delegate_ = nullptr;
};
