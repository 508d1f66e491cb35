#pragma once

#include "app/controls/OVStrokeButton.h"
#include "platform/ui/Image.h"

#include <memory>

// A stroke button with a small image before its title; image and title are centred together.
class OVImageStrokeButton : public OVStrokeButton {
public:
    explicit OVImageStrokeButton(ui::Rect frame = {}) : OVStrokeButton(frame) {}

    // Not owned: whoever set it keeps it alive.
    std::shared_ptr<ui::Image> buttonImage() const { return buttonImage_.lock(); }
    void setButtonImage(const std::shared_ptr<ui::Image>& image) { buttonImage_ = image; }

    void drawRect(const ui::Rect& dirtyRect) override;

private:
    std::weak_ptr<ui::Image> buttonImage_;
};
