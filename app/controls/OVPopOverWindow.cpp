/*
 * Widens when the window may take the keyboard and passes Escape to the delegate, if it is still
 * alive.
 */
#include "app/controls/OVPopOverWindow.h"

#include "app/settings/OVSettingsEnvironment.h"

#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"

bool OVPopOverWindow::canBecomeKeyWindow() const {
    if (OVSettingsEnvironment::current().isOperatingSystemAtLeast(10, 14, 0)) {
        return true;
    }
    // Older systems keep the base window's own answer.
    return ui::Window::canBecomeKeyWindow();
}

void OVPopOverWindow::keyDown(const ui::Event& event) {
    ui::Window::keyDown(event);
    if (event.keyCode() == ui::KeyCodes::kEscape) {
        if (auto delegate = ovdelegate_.lock()) {
            delegate->hidePopover();
        }
    }
}
