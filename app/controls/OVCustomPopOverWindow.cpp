#include "app/controls/OVCustomPopOverWindow.h"

#include "app/settings/OVSettingsEnvironment.h"

bool OVCustomPopOverWindow::canBecomeKeyWindow() const {
    if (OVSettingsEnvironment::current().isOperatingSystemAtLeast(10, 14, 0)) {
        return true;
    }
    return OrvoWindow::canBecomeKeyWindow();
}
