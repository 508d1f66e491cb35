#pragma once

#include "platform/ui/Window.h"

// The e-mail code sheet's window: it takes the keyboard for its fields whatever its style.
class OVFBCustomWindow : public ui::Window {
public:
    using ui::Window::Window;

    bool canBecomeKeyWindow() const override { return true; }
};
