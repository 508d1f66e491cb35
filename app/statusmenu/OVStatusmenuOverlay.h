#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace ui {
class BezierPath;
}

// The cover over the status menu while the effects are off: it paints one colour over what lies beneath in a
// rounded, top-rounded or square shape, and ends the clicks, drags, scrolls and key presses that reach it, so the
// controls under it cannot be used. Changing a field does not redraw by itself. Main thread only.
class OVStatusmenuOverlay : public ui::View {
public:
    static constexpr double kDefaultCornerRadius = 8;

    explicit OVStatusmenuOverlay(ui::Rect frame = {});

    ui::Color backgroundColor;
    double cornerRadius = kDefaultCornerRadius;
    // All four corners rounded.
    bool isRounded = true;
    // When not isRounded: only the two top corners rounded.
    bool isTopRounded = true;

    // The shape drawn for bounds (x, y, w, h) in the view's own, unflipped coordinates.
    ui::BezierPath shapePath() const;

    void drawRect(const ui::Rect& dirtyRect) override;

    // The event ends here.
    void mouseDown(const ui::Event&) override {}
    void mouseUp(const ui::Event&) override {}
    void mouseMoved(const ui::Event&) override {}
    void mouseDragged(const ui::Event&) override {}
    void scrollWheel(const ui::Event&) override {}
    void keyDown(const ui::Event&) override {}
    void keyUp(const ui::Event&) override {}
};
