#pragma once

#include "platform/ui/Cell.h"

#include <optional>

namespace ui {

// Numbering as the platform's: below and above for horizontal sliders, trailing and leading for vertical ones.
enum class TickMarkPosition { Below = 0, Above = 1, Leading = 1, Trailing = 0 };

// The cell of a linear slider: range, value, tick marks and the geometry that drawing and tracking share.
//
// Geometry, for the control view's bounds B (the cell fills its control) with its flippedness:
// - Drawing rectangle D = drawingRectForBounds(B): B inset by kEndInset at both ends along the slider (left and
//   right when horizontal, bottom and top when vertical).
// - Knob: a square of side k = knobThicknessForControlSize(size): Regular 21, Small 15, Mini 11, Large 24. With
//   f = fractionForValue(value) = (value − min) / (max − min), which is 0 when max equals min, and the travel
//   T = max(0, length of D − k):
//   horizontal: (D.x + f·T, D.y + (D.height − k)/2, k, k);
//   vertical: (D.x + (D.width − k)/2, y, k, k) with y = D.y + (1 − f)·T when flipped (the maximum at the top) and
//   D.y + f·T when not.
// - Bar: thickness t = barThicknessForControlSize(size): Regular 4, Small 3, Mini 2, Large 5, over the whole length
//   of D, centred across it.
// - Value from a point p (tracking): the inverse of the knob position for a knob centred on p, clamped to the
//   range: f = (p.x − D.x − k/2) / T horizontally, 1 − (p.y − D.y − k/2) / T vertically when flipped and
//   (p.y − D.y − k/2) / T when not; 0 when T is 0. When the tracking started on the knob, the knob keeps the offset
//   at which it was grabbed instead of jumping under the pointer. With allowsTickMarkValuesOnly the value snaps
//   to the closest tick mark.
// - Tick marks: n marks from the minimum (left or bottom) to the maximum, mark i at the knob centre for
//   tickMarkValueAtIndex(i) = min + i·(max − min)/(n − 1) (the middle of the range when n is 1); each a 1-point
//   line kTickLength long at the edge of D given by the tick position.
// - Keyboard and accessibility step: altIncrementValue when it is above 0; else one tick interval when only tick
//   values are allowed and there are at least two marks; else (max − min) / 20.
// - A press tracks (kHitTrackableArea) inside the band the knob sweeps: the whole length of D, the knob's extent
//   across.
class SliderCell : public Cell {
public:
    static constexpr double kEndInset = 2.0;
    static constexpr double kTickLength = 5.0;
    static constexpr int kNoTickMark = -1;

    SliderCell();
    ~SliderCell() override;

    double minValue() const { return minValue_; }
    virtual void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    virtual void setMaxValue(double value);
    double altIncrementValue() const { return altIncrementValue_; }
    void setAltIncrementValue(double value) { altIncrementValue_ = value; }
    int numberOfTickMarks() const { return numberOfTickMarks_; }
    void setNumberOfTickMarks(int count);
    TickMarkPosition tickMarkPosition() const { return tickMarkPosition_; }
    void setTickMarkPosition(TickMarkPosition position);
    bool allowsTickMarkValuesOnly() const { return tickValuesOnly_; }
    void setAllowsTickMarkValuesOnly(bool only) { tickValuesOnly_ = only; }
    // Set explicitly, or decided by the control view's shape (taller than wide is vertical).
    bool isVertical() const;
    void setVertical(std::optional<bool> vertical);

    // Values are kept within the range.
    void setObjectValue(fnd::Value value) override;
    void setDoubleValue(double value) override;

    // Geometry; see the class comment.
    static double knobThicknessForControlSize(ControlSize size);
    static double barThicknessForControlSize(ControlSize size);
    double knobThickness() const { return knobThicknessForControlSize(controlSize()); }
    double fractionForValue(double value) const;
    Rect drawingRectForBounds(const Rect& bounds) const override;
    // The knob and bar for the control view's bounds.
    virtual Rect knobRectFlipped(bool flipped) const;
    virtual Rect barRectFlipped(bool flipped) const;
    // The same for any bounds and value.
    Rect knobRectForValue(double value, const Rect& bounds, bool flipped) const;
    Rect barRectForBounds(const Rect& bounds) const;
    // The value whose knob is centred on the point; tracking asks it, so a cell that draws its knob elsewhere tracks
    // the knob it draws.
    virtual double valueForPoint(Point point, const Rect& bounds, bool flipped) const;
    double keyboardStep() const;
    double tickMarkValueAtIndex(int index) const;
    double closestTickMarkValueToValue(double value) const;
    virtual Rect rectOfTickMarkAtIndex(int index) const;
    // kNoTickMark when the point is on no mark.
    int indexOfTickMarkAtPoint(Point point) const;

    // Drawing: the bar, the tick marks, then the knob.
    void drawWithFrame(const Rect& frame, View* view) override;
    void drawInteriorWithFrame(const Rect& frame, View* view) override;
    virtual void drawBarInside(const Rect& rect, bool flipped);
    virtual void drawKnob(const Rect& knobRect);
    // The knob at its place for the current value.
    void drawKnob();
    virtual void drawTickMarks();

    bool acceptsFirstResponder() const override { return true; }
    uint32_t hitTestForEvent(const Event& event, const Rect& frame, View* view) override;
    bool startTrackingAt(Point point, View* view) override;
    bool continueTracking(Point lastPoint, Point currentPoint, View* view) override;
    void stopTracking(Point lastPoint, Point stopPoint, View* view, bool mouseIsUp) override;

    // Moves the value by a number of keyboard steps, within the range.
    void stepBy(int steps);

protected:
    bool valueAffectsCellSize() const override { return false; }
    Rect controlBounds() const;
    bool controlFlipped() const;

private:
    void trackTo(Point point, View* view);

    double minValue_ = 0.0;
    double maxValue_ = 1.0;
    double altIncrementValue_ = 0.0;
    int numberOfTickMarks_ = 0;
    TickMarkPosition tickMarkPosition_ = TickMarkPosition::Below;
    bool tickValuesOnly_ = false;
    std::optional<bool> vertical_;
    Point grabOffset_;
};

} // namespace ui
