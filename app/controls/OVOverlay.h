#pragma once

#include "app/controls/OVCustomBackgroundView.h"

// A drawn background that swallows every mouse event: nothing reaches its delegate or the views beneath.
class OVOverlay : public OVCustomBackgroundView {
public:
    explicit OVOverlay(ui::Rect frame = {}) : OVCustomBackgroundView(frame) {}

    void mouseDown(const ui::Event&) override {}
    void mouseUp(const ui::Event&) override {}
    void mouseMoved(const ui::Event&) override {}
    void mouseDragged(const ui::Event&) override {}
    void mouseEntered(const ui::Event&) override {}
    void mouseExited(const ui::Event&) override {}
};
