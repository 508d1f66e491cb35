#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// The callout behind a hint: a rounded rectangle with a small pointer on its right edge, filled with
// backgroundColor. It keeps every mouse event that reaches it from the views behind, and a drag that starts on it
// may move a window that moves by its background.
class OVExperienceView : public ui::View {
public:
    explicit OVExperienceView(ui::Rect frame = {});

    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color) { backgroundColor_ = color; }
    // The outline for the view's bounds, y up.
    static ui::BezierPath calloutPath(const ui::Rect& bounds);

    void drawRect(const ui::Rect& dirtyRect) override;
    bool mouseDownCanMoveWindow() const override { return true; }
    // Swallowed; in a window that moves by its background the window takes the press to move.
    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event&) override {}
    void mouseUp(const ui::Event&) override {}
    void mouseMoved(const ui::Event&) override {}
    void mouseEntered(const ui::Event&) override {}
    void mouseExited(const ui::Event&) override {}

private:
    ui::Color backgroundColor_ = ui::Color::clear();
};
