#pragma once

#include "platform/ui/Window.h"

// The drawn pop-over's window: it may take the keyboard on systems from 10.14 on.
class OVCustomPopOverWindow : public ui::Window {
public:
    using ui::Window::Window;

    bool canBecomeKeyWindow() const override;
};
