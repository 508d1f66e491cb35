#pragma once

#include "app/eqpanels/OVEqLineViewDelegate.h"

#include "platform/ui/Gradient.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

class OVCustomEQTextField;

namespace ui {
class Image;
class ImageView;
class TextField;
} // namespace ui

// One band of the equalizer curve: its gain and range, the mapping between gain and height, its guide line, value
// bar and knob, its hit area, and two small dB boxes beside the knob (one to type into while the pointer rests on
// the knob, a read-out while it is dragged). The curve (its superview) draws it in its own pass and takes its mouse
// events, so the line answers no hit test itself. The value span runs from the frame's bottom edge B up to the
// coordinate H (the frame's height), which with the panel's layout (y 24, height 236 in a curve 260 high) is the
// top of the band area. Main thread only.
class OVEQLineView : public ui::View {
public:
    static constexpr double kHitMarginX = 20;
    static constexpr double kHitMarginY = 5;
    // In 31 bands the lines stand close together: a narrow margin on every side.
    static constexpr double kAdvancedHitMargin = 5;
    static constexpr double kDBBoxWidth = 44;
    static constexpr double kDBBoxHeight = 40;
    static constexpr double kDBBoxOffsetX = -16;
    static constexpr double kDBBoxOffsetY = 5;
    // The bar and guide line sit this far right of the knob's left edge (knobs are about 12 wide).
    static constexpr double kBarOffset = 6;
    // Standing for "no press": the ghost knob is drawn while mouseDownFloatValue is anything else.
    static constexpr float kNoPress = -1.0f;

    explicit OVEQLineView(ui::Rect frame = {});
    ~OVEQLineView() override;

    // Every assignment is clamped to [minValue, maxValue]: expanded ten-band ends may lie beyond ±12.
    float floatValue() const { return floatValue_; }
    void setFloatValue(float value);
    double minValue() const { return minValue_; }
    void setMinValue(double value) { minValue_ = value; }
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value) { maxValue_ = value; }
    // The band's key in the equalizer's gain list.
    const std::string& lineTag() const { return lineTag_; }
    void setLineTag(std::string tag) { lineTag_ = std::move(tag); }
    // The band's frequency label under the curve; a fixed one shows whatever the highlight, the others only while
    // highlighted. Held weakly: the panel's label row owns it. Its text is the line's accessibility label.
    std::shared_ptr<ui::TextField> frequencyBand() const { return frequencyBand_.lock(); }
    bool isFixedDBType() const { return isFixedDBType_; }
    void setFrequencyBand(std::weak_ptr<ui::TextField> label, bool isFixedDBType);
    // Not owned and not cleared: the curve sets itself here each time it collects its lines.
    OVEqLineViewDelegate* delegate() const { return delegate_; }
    void setDelegate(OVEqLineViewDelegate* delegate) { delegate_ = delegate; }

    bool hightLight() const { return hightLight_; }
    void setHightLight(bool highlight);
    bool deactiveState() const { return deactiveState_; }
    void setDeactiveState(bool inactive) { deactiveState_ = inactive; }
    bool isThinLine() const { return isThinLine_; }
    void setIsThinLine(bool thin);
    // Kept for the panel; the drawing does not depend on it.
    bool sharpCurve() const { return sharpCurve_; }
    void setSharpCurve(bool sharp) { sharpCurve_ = sharp; }
    float mouseDownFloatValue() const { return mouseDownFloatValue_; }
    const ui::Gradient& gradient() const { return gradient_; }

    // Geometry, in the curve's coordinates.
    ui::Point knobPointForValue(float value) const;
    // The gain of a height: continuous, the height clamped to the value span.
    float ov_generateValuefromPoint(ui::Point point) const;
    // The band's point of the curve: its horizontal centre at the knob's height.
    ui::Point controlPoints() const;
    // The knob's centre as last drawn.
    ui::Point getKnobPoint() const { return knobPoint_; }
    // Hit margins follow the equalizer's band mode (`hasAdvancedEQState`); the curve, testing every band for one
    // pointer position, reads the mode once and passes it.
    bool hitLine(ui::Point point) const;
    bool hitLine(ui::Point point, bool advancedEQ) const;
    static bool advancedEQ();

    // Drawing, called by the curve in its pass.
    void drawLineInRect(const ui::Rect& rect);
    void drawKnob();
    void drawEQStrokeLines(ui::Point from, ui::Point to);

    // Presses: the ghost knob marks the value at the press until the release moves it away.
    void mouseDownAtPoint(ui::Point point);
    void mouseUpPoint(ui::Point point);
    void viewWillDisappear();

    // The dB boxes. The editable one goes above the curve in the curve's superview.
    ui::Rect ov_frameForDbFieldForValue(float value) const;
    void showDBHoverValue();
    void removeDbHoverValueDisplay();
    void showDBValueAtPoint(ui::Point point);
    void removeDbValueDisplay();
    // The hover box's action: commits what is typed (an empty or incomplete text keeps the value) and tells the
    // delegate in either case.
    void dbHoverFieldAction(ui::ActionTarget* sender);
    void endPresetEdit();

    const std::shared_ptr<ui::View>& dbHoverView() const { return hoverBox_; }
    const std::shared_ptr<OVCustomEQTextField>& dbHoverField() const { return hoverField_; }
    const std::shared_ptr<ui::View>& dbValueView() const { return readOutBox_; }
    const std::shared_ptr<ui::TextField>& dbValueField() const { return readOutField_; }

    // The curve takes the line's events.
    ui::View* hitTest(ui::Point) override { return nullptr; }
    // Leaving the curve takes the frequency label and the dB boxes along.
    void viewWillMoveToSuperview(ui::View* superview) override;

private:
    const ui::Image* knobImage() const;
    ui::Size normalKnobSize() const;
    ui::Rect valueSpan() const;
    // Builds a box (background image filling it) at the frame for the current value into the curve's superview.
    std::shared_ptr<ui::View> makeBox(const std::shared_ptr<ui::TextField>& field, double centreYOffset,
                                      bool fullWidth);

    float floatValue_ = 0;
    double minValue_ = -12;
    double maxValue_ = 12;
    std::string lineTag_;
    std::weak_ptr<ui::TextField> frequencyBand_;
    bool isFixedDBType_ = false;
    OVEqLineViewDelegate* delegate_ = nullptr;
    bool hightLight_ = false;
    bool deactiveState_ = false;
    bool isThinLine_ = false;
    bool sharpCurve_ = false;
    std::shared_ptr<ui::Image> knobNormal_;
    std::shared_ptr<ui::Image> knobOff_;
    std::shared_ptr<ui::Image> knobHover_;
    ui::Point knobPoint_;
    float mouseDownFloatValue_ = kNoPress;
    ui::Gradient gradient_;
    std::shared_ptr<ui::View> hoverBox_;
    std::shared_ptr<OVCustomEQTextField> hoverField_;
    std::shared_ptr<ui::View> readOutBox_;
    std::shared_ptr<ui::TextField> readOutField_;
};
