/*
 * Lets the pop-over's window take the keyboard, with no condition attached.
 */
#include "app/controls/OVCustomPopOverWindow.h"

bool OVCustomPopOverWindow::canBecomeKeyWindow() const {
    return true;
}
