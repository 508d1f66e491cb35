#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Action.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/Rect.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Event;
class Image;
class View;

// Numbering as the platform's.
enum class ControlSize { Regular = 0, Small = 1, Mini = 2, Large = 3 };
enum class FocusRingType { Default = 0, None = 1, Exterior = 2 };
enum class ImageScaling { ProportionallyDown = 0, AxesIndependently = 1, None = 2, ProportionallyUpOrDown = 3 };

// Button and check-box states.
inline constexpr int kControlStateValueMixed = -1;
inline constexpr int kControlStateValueOff = 0;
inline constexpr int kControlStateValueOn = 1;

// The part of a control that holds its value and does its drawing and mouse tracking. Subclasses replace drawing
// (drawWithFrame, drawInteriorWithFrame) and tracking (startTrackingAt, continueTracking, stopTracking, and
// hitTestForEvent, which decides whether a press starts tracking at all). The control that shows a cell is its
// control view; the cell does not own it.
class Cell : public ActionTarget {
public:
    // Bits answered by hitTestForEvent.
    static constexpr uint32_t kHitNone = 0;
    static constexpr uint32_t kHitContentArea = 1 << 0;
    static constexpr uint32_t kHitEditableTextArea = 1 << 1;
    static constexpr uint32_t kHitTrackableArea = 1 << 2;

    Cell();
    // A text cell showing `text`.
    explicit Cell(std::string text);
    ~Cell() override;
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    View* controlView() const { return controlView_; }
    virtual void setControlView(View* view) { controlView_ = view; }

    // Value. Numbers and strings convert into each other as the platform's cells do.
    const fnd::Value& objectValue() const { return value_; }
    virtual void setObjectValue(fnd::Value value);
    std::string stringValue() const;
    virtual void setStringValue(std::string value);
    int intValue() const { return static_cast<int>(integerValue()); }
    void setIntValue(int value) { setObjectValue(fnd::Value(value)); }
    int64_t integerValue() const;
    void setIntegerValue(int64_t value) { setObjectValue(fnd::Value(value)); }
    float floatValue() const { return static_cast<float>(doubleValue()); }
    virtual void setFloatValue(float value) { setDoubleValue(static_cast<double>(value)); }
    double doubleValue() const;
    virtual void setDoubleValue(double value);
    // The text with attributes: what was set as attributed text, or the string value in the cell's font.
    virtual AttributedString attributedStringValue() const;
    virtual void setAttributedStringValue(AttributedString value);
    // Whether the value was set as attributed text (rather than a plain string or number).
    bool hasAttributedStringValue() const { return attributedValue_.has_value(); }
    // Any object the owner attaches; never drawn.
    const std::any& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::any object) { representedObject_ = std::move(object); }

    // On, off or mixed.
    int state() const { return state_; }
    virtual void setState(int state);
    bool allowsMixedState() const { return allowsMixedState_; }
    void setAllowsMixedState(bool allows) { allowsMixedState_ = allows; }
    // What a click makes of the state: off → on → off, or with mixed state on → off → mixed → on.
    int nextState() const;
    void setNextState() { setState(nextState()); }

    virtual bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }
    bool isEditable() const { return editable_; }
    virtual void setEditable(bool editable) { editable_ = editable; }
    bool isSelectable() const { return selectable_ || editable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    bool isBezeled() const { return bezeled_; }
    virtual void setBezeled(bool bezeled);
    bool isBordered() const { return bordered_; }
    virtual void setBordered(bool bordered);
    bool refusesFirstResponder() const { return refusesFirstResponder_; }
    void setRefusesFirstResponder(bool refuses) { refusesFirstResponder_ = refuses; }
    virtual bool acceptsFirstResponder() const { return false; }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    // Not owned; null sends along the responder chain.
    ActionTarget* target() const { return target_; }
    void setTarget(ActionTarget* target) { target_ = target; }

    // Appearance of the text. The font defaults to the system font at the size for the control size.
    Font font() const;
    virtual void setFont(std::optional<Font> font);
    TextAlignment alignment() const { return alignment_; }
    virtual void setAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode) {
        lineBreakMode_ = mode;
        updateControlSize();
    }
    virtual ControlSize controlSize() const { return controlSize_; }
    virtual void setControlSize(ControlSize size);
    FocusRingType focusRingType() const { return focusRingType_; }
    void setFocusRingType(FocusRingType type) { focusRingType_ = type; }
    const std::shared_ptr<Image>& image() const { return image_; }
    virtual void setImage(std::shared_ptr<Image> image);
    // The system font size for a control size.
    static double systemFontSizeForControlSize(ControlSize size);
    // The size an image of `image` size takes in `room` under the scaling rule.
    static Size scaledImageSize(Size image, Size room, ImageScaling scaling);

    // Geometry. The natural size of the content, and the parts of a frame given to the content.
    virtual Size cellSize() const;
    virtual Size cellSizeForBounds(const Rect& bounds) const;
    virtual Rect drawingRectForBounds(const Rect& bounds) const { return bounds; }
    virtual Rect titleRectForBounds(const Rect& bounds) const { return drawingRectForBounds(bounds); }
    virtual Rect imageRectForBounds(const Rect& bounds) const { return drawingRectForBounds(bounds); }

    // Drawing into the current graphics context, in the view's coordinates. drawWithFrame draws the border or
    // bezel and then the interior.
    virtual void drawWithFrame(const Rect& frame, View* view);
    virtual void drawInteriorWithFrame(const Rect& frame, View* view);

    // Tracking, point in the view's coordinates. hitTestForEvent decides whether a press tracks at all;
    // startTrackingAt answers whether tracking goes on (false ends it at once, without stopTracking);
    // continueTracking is told every drag and answers whether to go on; stopTracking ends it.
    virtual uint32_t hitTestForEvent(const Event& event, const Rect& frame, View* view);
    virtual bool startTrackingAt(Point point, View* view);
    virtual bool continueTracking(Point lastPoint, Point currentPoint, View* view);
    virtual void stopTracking(Point lastPoint, Point stopPoint, View* view, bool mouseIsUp);

protected:
    // Asks the control view to redraw.
    void updateControlView() const;
    // Asks the control view to redraw and its layout to read the cell's natural size again.
    void updateControlSize() const;
    // Whether the value is part of what cellSize() measures (text is; a slider's position is not, and a layout
    // pass for every step of a drag would be wasted).
    virtual bool valueAffectsCellSize() const { return true; }
    // The cell's text attributes: font, alignment, line breaking, and the given colour.
    TextAttributes textAttributes(Color color) const;

private:
    View* controlView_ = nullptr;
    fnd::Value value_;
    std::optional<AttributedString> attributedValue_;
    std::any representedObject_;
    int state_ = kControlStateValueOff;
    bool allowsMixedState_ = false;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool continuous_ = false;
    bool editable_ = false;
    bool selectable_ = false;
    bool bezeled_ = false;
    bool bordered_ = false;
    bool refusesFirstResponder_ = false;
    int tag_ = 0;
    Action action_;
    ActionTarget* target_ = nullptr;
    std::optional<Font> font_;
    TextAlignment alignment_ = TextAlignment::Natural;
    LineBreakMode lineBreakMode_ = LineBreakMode::ByWordWrapping;
    ControlSize controlSize_ = ControlSize::Regular;
    FocusRingType focusRingType_ = FocusRingType::Default;
    std::shared_ptr<Image> image_;
};

} // namespace ui
