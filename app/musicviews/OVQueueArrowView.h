#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A callout box with a small pointer at its bottom edge, near the right, in one colour. It takes the mouse events
// that reach it and lets them go no further, and a press on it may move the window.
class OVQueueArrowView : public ui::View {
public:
    static constexpr double kInset = 5.0;
    static constexpr double kStrokeWidth = 5.0;

    explicit OVQueueArrowView(ui::Rect frame = {});

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }

    // The outline inside `bounds`: a box from 15 above the inset bottom to the top, with a pointer 20 wide and 12
    // deep whose tip lies 20 left of the inset right edge.
    static ui::BezierPath calloutPath(const ui::Rect& bounds);

    void drawRect(const ui::Rect& dirtyRect) override;
    bool mouseDownCanMoveWindow() const override { return true; }
    void mouseDown(const ui::Event&) override {}
    void mouseDragged(const ui::Event&) override {}
    void mouseUp(const ui::Event&) override {}
    void mouseMoved(const ui::Event&) override {}
    void mouseEntered(const ui::Event&) override {}
    void mouseExited(const ui::Event&) override {}

private:
    ui::Color backgroundColor_ = ui::Color::clear();
};
