#pragma once

#include "platform/ui/Window.h"

namespace ui {

// The borderless window of a pop-over or a menu-like panel that still takes the keyboard (text fields in a
// pop-over) without becoming the main window.
class PopoverWindow : public Window {
public:
    using Window::Window;
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
};

} // namespace ui
