#pragma once

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <memory>

namespace ui {

class TrackingArea;

// A close, minimise or zoom button of a window that draws its own title bar: a coloured disc that shows its
// symbol while the pointer is over the group and acts on a click released inside it.
class StandardWindowButton : public View {
public:
    static constexpr double kDiameter = 14.0;

    StandardWindowButton(Window::ButtonKind kind, Point origin);

    Window::ButtonKind kind() const { return kind_; }
    bool isHovered() const { return hovered_; }

    void drawRect(const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;
    void mouseEntered(const Event& event) override;
    void mouseExited(const Event& event) override;
    bool acceptsFirstMouse(const Event*) const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }
    void updateTrackingAreas() override;
    bool accessibilityPerformPress() override;

private:
    Window::ButtonKind kind_;
    bool hovered_ = false;
    bool pressed_ = false;
    std::shared_ptr<TrackingArea> area_;
};

} // namespace ui
