#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/SliderCell.h"

namespace ui {

// A linear slider. Dragging or clicking moves the value by the cell's geometry (see SliderCell); the arrow keys
// step it (right and up increase), Home and End go to the ends, and each change from the keyboard sends the
// action. Sliders are continuous unless told otherwise.
class Slider : public Control {
public:
    explicit Slider(Rect frame = {});
    Slider(Rect frame, std::shared_ptr<SliderCell> cell);

    static std::shared_ptr<Slider> sliderWithValue(double value, double minValue, double maxValue, ActionTarget* target,
                                                   Action action);

    // The cell as a slider cell (a cell of another class yields nullptr).
    SliderCell* sliderCell() const;

    double minValue() const;
    void setMinValue(double value);
    double maxValue() const;
    void setMaxValue(double value);
    double altIncrementValue() const;
    void setAltIncrementValue(double value);
    int numberOfTickMarks() const;
    void setNumberOfTickMarks(int count);
    TickMarkPosition tickMarkPosition() const;
    void setTickMarkPosition(TickMarkPosition position);
    bool allowsTickMarkValuesOnly() const;
    void setAllowsTickMarkValuesOnly(bool only);
    bool isVertical() const;
    void setVertical(bool vertical);
    double knobThickness() const;
    double closestTickMarkValueToValue(double value) const;
    double tickMarkValueAtIndex(int index) const;
    Rect rectOfTickMarkAtIndex(int index) const;
    int indexOfTickMarkAtPoint(Point point) const;

    // One keyboard step up or down, as assistive technology asks; true when the slider took it.
    virtual bool accessibilityPerformIncrement();
    virtual bool accessibilityPerformDecrement();

    // As thick as the knob, as long as it is given.
    Size intrinsicContentSize() const override;
    void keyDown(const Event& event) override;

private:
    // Steps from the keyboard or assistive technology: moves, redraws and sends the action when the value changed.
    bool step(int steps);
};

} // namespace ui
