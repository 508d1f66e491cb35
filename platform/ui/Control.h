#pragma once

#include "platform/ui/Action.h"
#include "platform/ui/Cell.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {

// A view that shows a cell and sends an action to a target when the user changes it. Values, state and looks live in
// the cell; the control forwards to it and turns mouse events into the cell's tracking: a press the cell's hit test
// finds trackable starts it, drags continue it, the release stops it and sends the action (a continuous control
// also sends whenever the value changes on the way). Controls are flipped.
class Control : public View {
public:
    static constexpr const char* kTextDidBeginEditingNotification = "NSControlTextDidBeginEditingNotification";
    static constexpr const char* kTextDidChangeNotification = "NSControlTextDidChangeNotification";
    static constexpr const char* kTextDidEndEditingNotification = "NSControlTextDidEndEditingNotification";

    explicit Control(Rect frame = {});
    Control(Rect frame, std::shared_ptr<Cell> cell);
    ~Control() override;

    const std::shared_ptr<Cell>& cell() const { return cell_; }
    // Makes the cell this control's (its control view becomes this control).
    virtual void setCell(std::shared_ptr<Cell> cell);

    bool isFlipped() const override { return true; }
    int tag() const override { return cell_->tag(); }
    void setTag(int tag) { cell_->setTag(tag); }

    // Target and action.
    ActionTarget* target() const { return cell_->target(); }
    void setTarget(ActionTarget* target) { cell_->setTarget(target); }
    const Action& action() const { return cell_->action(); }
    void setAction(Action action) { cell_->setAction(std::move(action)); }
    // Sends the action from this control; false when there is none or nobody performed it.
    virtual bool sendAction(const Action& action, ActionTarget* target);
    // The control's own action to its own target.
    bool sendAction() { return sendAction(action(), target()); }

    // Values, forwarded to the cell.
    const fnd::Value& objectValue() const { return cell_->objectValue(); }
    virtual void setObjectValue(fnd::Value value);
    std::string stringValue() const { return cell_->stringValue(); }
    virtual void setStringValue(std::string value);
    AttributedString attributedStringValue() const { return cell_->attributedStringValue(); }
    virtual void setAttributedStringValue(AttributedString value);
    int intValue() const { return cell_->intValue(); }
    virtual void setIntValue(int value);
    int64_t integerValue() const { return cell_->integerValue(); }
    virtual void setIntegerValue(int64_t value);
    float floatValue() const { return cell_->floatValue(); }
    virtual void setFloatValue(float value);
    double doubleValue() const { return cell_->doubleValue(); }
    virtual void setDoubleValue(double value);

    virtual bool isEnabled() const { return cell_->isEnabled(); }
    virtual void setEnabled(bool enabled);
    bool isHighlighted() const { return cell_->isHighlighted(); }
    void setHighlighted(bool highlighted) { cell_->setHighlighted(highlighted); }
    bool isContinuous() const { return cell_->isContinuous(); }
    void setContinuous(bool continuous) { cell_->setContinuous(continuous); }
    TextAlignment alignment() const { return cell_->alignment(); }
    void setAlignment(TextAlignment alignment) { cell_->setAlignment(alignment); }
    Font font() const { return cell_->font(); }
    void setFont(std::optional<Font> font) { cell_->setFont(std::move(font)); }
    LineBreakMode lineBreakMode() const { return cell_->lineBreakMode(); }
    void setLineBreakMode(LineBreakMode mode) { cell_->setLineBreakMode(mode); }
    ControlSize controlSize() const { return cell_->controlSize(); }
    void setControlSize(ControlSize size) { cell_->setControlSize(size); }
    FocusRingType focusRingType() const { return cell_->focusRingType(); }
    void setFocusRingType(FocusRingType type) { cell_->setFocusRingType(type); }
    bool refusesFirstResponder() const { return cell_->refusesFirstResponder(); }
    void setRefusesFirstResponder(bool refuses) { cell_->setRefusesFirstResponder(refuses); }

    // The size the content wants: the cell's natural size.
    Size intrinsicContentSize() const override;
    // Resizes the frame to the intrinsic size, keeping the origin.
    void sizeToFit();

    // True between a press that started tracking and its release.
    bool isTracking() const { return tracking_; }

    void drawRect(const Rect& dirtyRect) override;
    bool acceptsFirstResponder() const override;
    // A press on a control is always the control's, even where the window could otherwise be dragged.
    bool mouseDownCanMoveWindow() const override { return false; }
    // The bounds, unless the focus-ring type is None.
    Rect focusRingMaskBounds() const override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

protected:
    // The release ended tracking that the cell had accepted; `inside` tells whether it was over the control. The
    // default sends the action.
    virtual void didFinishTracking(Point point, bool inside);
    // Sends the action when the control is continuous and the value moved since it was last sent.
    void sendContinuousActionIfChanged();

private:
    std::shared_ptr<Cell> cell_;
    bool tracking_ = false;
    bool cellTracking_ = false;
    // The press went to the next responder, so its drags and release follow it there.
    bool passingMouse_ = false;
    Point lastPoint_;
    fnd::Value lastSentValue_;
};

} // namespace ui
