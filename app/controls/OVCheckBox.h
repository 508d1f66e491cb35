/*
 * Declares a check box that keeps its own state number and one shared image per look, beside what
 * the button base holds. The inline setters for the images, the interaction flag and the delegate
 * only store their value and ask for no redraw, so a caller that swaps images follows up with
 * refresh(). The overrides tie the control into hit testing, pointer tracking, drawing and
 * accessibility.
 */
#pragma once

#include "app/controls/OVCheckBoxDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/TrackingArea.h"

#include <memory>

// An image check box with its own images for on, off, pressed and the two disabled states. It can be made to let
// clicks fall through to the views below.
class OVCheckBox : public ui::Button {
public:
    explicit OVCheckBox(ui::Rect frame = {});
    ~OVCheckBox() override;

    // Answers from the control's own field and not from the button base, so setState has to keep
    // checkBoxState_ current.
    int state() const override { return checkBoxState_; }
    void setState(int state) override;
    // Chooses the image again and puts back the pressed image, after a caller replaced images or the enabled state.
    void refresh();
    void ov_updateImage();

    bool disableInteraction() const { return disableInteraction_; }
    void setDisableInteraction(bool disable) { disableInteraction_ = disable; }
    std::shared_ptr<ui::Image> offStateImage() const { return offStateImage_; }
    void setOffStateImage(std::shared_ptr<ui::Image> image) { offStateImage_ = std::move(image); }
    std::shared_ptr<ui::Image> onStateImage() const { return onStateImage_; }
    void setOnStateImage(std::shared_ptr<ui::Image> image) { onStateImage_ = std::move(image); }
    std::shared_ptr<ui::Image> pressedStateImage() const { return pressedStateImage_; }
    void setPressedStateImage(std::shared_ptr<ui::Image> image) { pressedStateImage_ = std::move(image); }
    std::shared_ptr<ui::Image> disabledOffStateImage() const { return disabledOffStateImage_; }
    void setDisabledOffStateImage(std::shared_ptr<ui::Image> image) { disabledOffStateImage_ = std::move(image); }
    std::shared_ptr<ui::Image> disabledOnStateImage() const { return disabledOnStateImage_; }
    void setDisabledOnStateImage(std::shared_ptr<ui::Image> image) { disabledOnStateImage_ = std::move(image); }
    // Gives nullptr when no delegate was set or when it has since been destroyed, so check the
    // result before each use.
    std::shared_ptr<OVCheckBoxDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCheckBoxDelegate> delegate) { delegate_ = std::move(delegate); }

    ui::View* hitTest(ui::Point pointInSuperview) override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void drawRect(const ui::Rect& dirtyRect) override;
    bool allowsVibrancy() const override;
    fnd::Value accessibilityValue() const override;
    bool accessibilityPerformPress() override;

private:
    int checkBoxState_ = 0;
    std::shared_ptr<ui::TrackingArea> mouseTrackingArea_;
    bool disableInteraction_ = false;
    // The images are shared with whoever set them. They have no initialiser here, so code that
    // reads them must allow for null.
    std::shared_ptr<ui::Image> offStateImage_;
    std::shared_ptr<ui::Image> onStateImage_;
    std::shared_ptr<ui::Image> pressedStateImage_;
    std::shared_ptr<ui::Image> disabledOffStateImage_;
    std::shared_ptr<ui::Image> disabledOnStateImage_;
    // Weak, so an owner that is also the delegate makes no ownership cycle.
    std::weak_ptr<OVCheckBoxDelegate> delegate_;
};
