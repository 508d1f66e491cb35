#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TrackingArea.h"

#include <memory>
#include <string>

// An image button that shows its hover picture under the pointer. Owners may change both names while it runs and
// then set the image themselves. The tracking area is made once, over the bounds of the first update.
class OVHoverButton : public ui::Button {
public:
    explicit OVHoverButton(ui::Rect frame = {});
    ~OVHoverButton() override;

    std::string normalImageName = "delete";
    std::string hoverImageName = "delete_hover";
    // The name of the picture the button last put up.
    const std::string& shownImageName() const { return shownImageName_; }
    const std::shared_ptr<ui::TrackingArea>& trackingArea() const { return trackingArea_; }

    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

private:
    void show(const std::string& name);

    std::string shownImageName_;
    std::shared_ptr<ui::TrackingArea> trackingArea_;
};
