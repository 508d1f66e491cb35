#include "app/statusmenu/OVStatusMenuStartup.h"

#include "app/statusmenu/OVOutputDevicesController.h"
#include "app/statusmenu/OVPopOverWindowController.h"
#include "app/statusmenu/OVStatusViewController.h"

void OVStatusMenuStartup::install() {
    // Registered after the main window's stand-in, so the real class is the one made by name.
    OVStatusViewController::registerClass();
    OVPopOverWindowController::registerNib();
    OVOutputDevicesController::registerNib();
}
