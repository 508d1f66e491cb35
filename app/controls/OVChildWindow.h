#pragma once

#include "app/controls/OVOTPFieldEditor.h"

#include "platform/ui/Window.h"

#include <memory>

// A child window that takes the keyboard without becoming the main window; the segment fields of a one-time-code
// entry in it all edit with one field editor of its own, made when first needed.
class OVChildWindow : public ui::Window {
public:
    using ui::Window::Window;

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
    std::shared_ptr<ui::TextView> fieldEditor(bool create, ui::ActionTarget* client) override;

private:
    std::shared_ptr<OVOTPFieldEditor> otpFieldEditor_;
};
