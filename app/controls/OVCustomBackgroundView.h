#pragma once

#include "app/controls/OVCustomBackgroundDelegate.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <memory>

// The drawn background under panels, windows and sections: a colour, optionally inside a rounded rectangle and with
// a border. It swallows the mouse so clicks on empty background reach nothing behind it, lets a movable window be
// dragged by it, ends the equalizer's band editing on every click and can turn the wheel into a notification.
class OVCustomBackgroundView : public ui::View {
public:
    // Object: the view; user info {"event": scrollEventValue(event)}.
    static constexpr const char* kViewDidScrollNotification = "ViewDidScrollNotification";

    explicit OVCustomBackgroundView(ui::Rect frame = {});

    bool shouldPostScrollNotification() const { return shouldPostScrollNotification_; }
    void setShouldPostScrollNotification(bool posts) { shouldPostScrollNotification_ = posts; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    bool useCorneredLayer() const { return useCorneredLayer_; }
    void setUseCorneredLayer(bool cornered);
    bool shouldDrawBorder() const { return shouldDrawBorder_; }
    void setShouldDrawBorder(bool draws);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    ui::Color borderColor() const { return borderColor_; }
    void setBorderColor(ui::Color color) { borderColor_ = color; }
    ui::Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(ui::Color color);
    void setCustomBackgroundDelegate(std::weak_ptr<OVCustomBackgroundDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The scroll event as the notification carries it: its location in the window, both pairs of deltas, whether
    // they are precise, the flags, the time stamp and the window number.
    static fnd::Value scrollEventValue(const ui::Event& event);

    void drawRect(const ui::Rect& dirtyRect) override;
    bool mouseDownCanMoveWindow() const override { return true; }
    void mouseDown(const ui::Event& event) override;
    void mouseUp(const ui::Event&) override {}
    void mouseDragged(const ui::Event&) override {}
    void mouseMoved(const ui::Event&) override {}
    void mouseEntered(const ui::Event&) override {}
    void mouseExited(const ui::Event&) override {}
    void scrollWheel(const ui::Event& event) override;

private:
    bool shouldPostScrollNotification_ = false;
    double cornerRadius_ = 5.0;
    bool useCorneredLayer_ = false;
    bool shouldDrawBorder_ = false;
    double borderWidth_ = 1.0;
    ui::Color borderColor_ = ui::Color::clear();
    ui::Color backgroundColor_ = ui::Color::clear();
    std::weak_ptr<OVCustomBackgroundDelegate> delegate_;
};
