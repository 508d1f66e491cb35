#pragma once

#include "platform/ui/Button.h"

#include <memory>

// A toggle whose owner picks its images from four by state and interaction. Until the owner enables interaction
// the button is transparent to the mouse, so clicks reach whatever lies behind it.
class OVMultiStateButton : public ui::Button {
public:
    explicit OVMultiStateButton(ui::Rect frame = {}) : ui::Button(frame) {}

    std::shared_ptr<ui::Image> onStateImage() const { return onStateImage_; }
    void setOnStateImage(std::shared_ptr<ui::Image> image) { onStateImage_ = std::move(image); }
    std::shared_ptr<ui::Image> offStateImage() const { return offStateImage_; }
    void setOffStateImage(std::shared_ptr<ui::Image> image) { offStateImage_ = std::move(image); }
    std::shared_ptr<ui::Image> onDisableStateImage() const { return onDisableStateImage_; }
    void setOnDisableStateImage(std::shared_ptr<ui::Image> image) { onDisableStateImage_ = std::move(image); }
    std::shared_ptr<ui::Image> offDisableStateImage() const { return offDisableStateImage_; }
    void setOffDisableStateImage(std::shared_ptr<ui::Image> image) { offDisableStateImage_ = std::move(image); }
    bool enableInteraction() const { return enableInteraction_; }
    void setEnableInteraction(bool enable) { enableInteraction_ = enable; }

    ui::View* hitTest(ui::Point pointInSuperview) override {
        return enableInteraction_ ? ui::Button::hitTest(pointInSuperview) : nullptr;
    }

private:
    std::shared_ptr<ui::Image> onStateImage_;
    std::shared_ptr<ui::Image> offStateImage_;
    std::shared_ptr<ui::Image> onDisableStateImage_;
    std::shared_ptr<ui::Image> offDisableStateImage_;
    bool enableInteraction_ = false;
};
