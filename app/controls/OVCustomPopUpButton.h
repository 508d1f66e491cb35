#pragma once

#include "app/controls/OVCustomPopUpButtoncell.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TrackingArea.h"

#include <memory>

// The sort-order pop-up of the song and station lists: its title brightens and its arrow changes under the pointer.
// The tracking area is made once, over the bounds of the first tracking update.
class OVCustomPopUpButton : public ui::PopUpButton {
public:
    static constexpr double kFontSize = 15.0;

    explicit OVCustomPopUpButton(ui::Rect frame = {}, bool pullsDown = false);
    ~OVCustomPopUpButton() override;

    OVCustomPopUpButtoncell* customCell() const;
    const std::shared_ptr<ui::TrackingArea>& trackingArea() const { return trackingArea_; }

    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

private:
    void applyLook(bool hover);

    std::shared_ptr<ui::TrackingArea> trackingArea_;
};
