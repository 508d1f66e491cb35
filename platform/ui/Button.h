#pragma once

#include "platform/ui/ButtonCell.h"
#include "platform/ui/Control.h"

#include <functional>

namespace ui {

// A push button, toggle, check box or radio button. A press highlights it; the release over it changes the state
// as the button type says (radio buttons also turn off their siblings with the same action) and sends the action.
// Every button's own mouse-up handling first runs the process-wide mouse-up hook, when one is set.
class Button : public Control {
public:
    using MouseUpHook = std::function<void(Button&, const Event&)>;

    explicit Button(Rect frame = {});
    Button(Rect frame, std::shared_ptr<ButtonCell> cell);

    static std::shared_ptr<Button> buttonWithTitle(std::string title, ActionTarget* target, Action action);
    static std::shared_ptr<Button> checkboxWithTitle(std::string title, ActionTarget* target, Action action);
    static std::shared_ptr<Button> radioButtonWithTitle(std::string title, ActionTarget* target, Action action);
    static std::shared_ptr<Button> buttonWithImage(std::shared_ptr<Image> image, ActionTarget* target, Action action);

    // Runs a hook before the mouse-up handling of every button while it lives, and puts back whatever was there before
    // when it goes, so that a test that fails half-way leaves no hook behind for the next.
    class ScopedMouseUpHook {
    public:
        explicit ScopedMouseUpHook(MouseUpHook replacement);
        ~ScopedMouseUpHook();
        ScopedMouseUpHook(const ScopedMouseUpHook&) = delete;
        ScopedMouseUpHook& operator=(const ScopedMouseUpHook&) = delete;

    private:
        MouseUpHook previous_;
    };

    // The cell as a button cell (a cell of another class yields nullptr).
    ButtonCell* buttonCell() const;

    ButtonType buttonType() const;
    void setButtonType(ButtonType type);
    BezelStyle bezelStyle() const;
    void setBezelStyle(BezelStyle style);
    bool isBordered() const { return cell()->isBordered(); }
    void setBordered(bool bordered) { cell()->setBordered(bordered); }
    bool isTransparent() const;
    void setTransparent(bool transparent);
    std::optional<Color> bezelColor() const;
    void setBezelColor(std::optional<Color> color);

    virtual int state() const { return cell()->state(); }
    virtual void setState(int state);
    bool allowsMixedState() const { return cell()->allowsMixedState(); }
    void setAllowsMixedState(bool allows) { cell()->setAllowsMixedState(allows); }
    // Moves the state on as a click does.
    virtual void setNextState();

    std::string title() const;
    virtual void setTitle(std::string title);
    AttributedString attributedTitle() const;
    virtual void setAttributedTitle(AttributedString title);
    std::string alternateTitle() const;
    virtual void setAlternateTitle(std::string title);
    AttributedString attributedAlternateTitle() const;
    virtual void setAttributedAlternateTitle(AttributedString title);
    std::shared_ptr<Image> image() const { return cell()->image(); }
    virtual void setImage(std::shared_ptr<Image> image);
    std::shared_ptr<Image> alternateImage() const;
    virtual void setAlternateImage(std::shared_ptr<Image> image);
    CellImagePosition imagePosition() const;
    void setImagePosition(CellImagePosition position);
    ImageScaling imageScaling() const;
    void setImageScaling(ImageScaling scaling);
    std::string keyEquivalent() const;
    void setKeyEquivalent(std::string characters);
    uint64_t keyEquivalentModifierMask() const;
    void setKeyEquivalentModifierMask(uint64_t mask);

    // Clicks the button from code: highlight, state change, action, unhighlight.
    virtual void performClick(ActionTarget* sender);
    BaselinePosition firstBaselinePosition() const override;

    // When set, a press that continues a double (or longer) click is ignored: neither tracked nor acted on.
    bool ignoresMultiClick() const { return ignoresMultiClick_; }
    void setIgnoresMultiClick(bool ignores) { ignoresMultiClick_ = ignores; }

    bool performKeyEquivalent(const Event& event) override;
    bool accessibilityPerformPress() override;
    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;
    void keyDown(const Event& event) override;
    // Reached with Tab, though a click leaves the focus where it was; Space or Return then presses it.
    bool canBecomeKeyView() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

protected:
    void didFinishTracking(Point point, bool inside) override;

private:
    // A click's effect on the state, and the radio siblings.
    void applyClick();
    void turnOffRadioSiblings();

    bool ignoresMultiClick_ = false;
};

} // namespace ui
