#pragma once

#include "platform/ui/ImageView.h"

// The picture on the install flow's screens: a press on it drags the window, so the title-less window can be moved
// by its artwork too. It keeps no state of its own.
class OVInstallerView : public ui::ImageView {
public:
    explicit OVInstallerView(ui::Rect frame = {}) : ui::ImageView(frame) {}

    bool mouseDownCanMoveWindow() const override { return true; }
};
