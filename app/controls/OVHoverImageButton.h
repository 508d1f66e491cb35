#pragma once

#include "app/controls/OVHoverImageButtonDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/TrackingArea.h"

#include <memory>

// A button that shows a hover image under the pointer. Its tracking area is made once over the bounds it has at
// creation and kept through resizes.
class OVHoverImageButton : public ui::Button {
public:
    explicit OVHoverImageButton(ui::Rect frame = {});
    ~OVHoverImageButton() override;

    std::shared_ptr<ui::Image> normalImage() const { return normalImage_; }
    void setNormalImage(std::shared_ptr<ui::Image> image) { normalImage_ = std::move(image); }
    std::shared_ptr<ui::Image> hoverImage() const { return hoverImage_; }
    void setHoverImage(std::shared_ptr<ui::Image> image) { hoverImage_ = std::move(image); }
    std::shared_ptr<OVHoverImageButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVHoverImageButtonDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<ui::TrackingArea>& mouseTrackingArea() const { return mouseTrackingArea_; }

    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

private:
    std::shared_ptr<ui::Image> normalImage_;
    std::shared_ptr<ui::Image> hoverImage_;
    std::weak_ptr<OVHoverImageButtonDelegate> delegate_;
    std::shared_ptr<ui::TrackingArea> mouseTrackingArea_;
};
