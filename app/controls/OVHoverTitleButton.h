#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/TrackingArea.h"

#include <memory>

// A text button whose title and underline colours fade to half alpha under the pointer. The owner fills
// `attributes` and sets the title from it. The tracking area is made once, over the bounds of the first update.
class OVHoverTitleButton : public ui::Button {
public:
    explicit OVHoverTitleButton(ui::Rect frame = {}) : ui::Button(frame) {}
    ~OVHoverTitleButton() override;

    ui::TextAttributes attributes;
    const std::shared_ptr<ui::TrackingArea>& trackingArea() const { return trackingArea_; }

    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

private:
    std::shared_ptr<ui::TrackingArea> trackingArea_;
};
