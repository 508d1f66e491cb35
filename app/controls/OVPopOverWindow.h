#pragma once

#include "app/controls/OVPopOverWindowDelegate.h"

#include "platform/ui/Window.h"

#include <memory>

// The status-bar pop-over's window: it may take the keyboard on systems from 10.14 on, and Escape, after the
// window's own handling, asks its delegate to hide the pop-over.
class OVPopOverWindow : public ui::Window {
public:
    using ui::Window::Window;

    void setOvdelegate(std::weak_ptr<OVPopOverWindowDelegate> delegate) { ovdelegate_ = std::move(delegate); }
    bool canBecomeKeyWindow() const override;
    void keyDown(const ui::Event& event) override;

private:
    std::weak_ptr<OVPopOverWindowDelegate> ovdelegate_;
};
