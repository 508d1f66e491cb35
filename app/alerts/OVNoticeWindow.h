#pragma once

#include "platform/ui/Window.h"

// The borderless window of a notice: it takes the keyboard when it slides in, so its buttons answer Return and
// Escape, but it never becomes the main window.
class OVNoticeWindow : public ui::Window {
public:
    explicit OVNoticeWindow(const ui::Rect& contentRect);

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
};
