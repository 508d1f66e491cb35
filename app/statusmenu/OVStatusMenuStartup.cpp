#include "app/statusmenu/OVStatusMenuStartup.h"

#include "app/statusmenu/OVPopOverWindowController.h"
#include "app/statusmenu/OVStatusViewController.h"

#include <memory>

void OVStatusMenuStartup::install() {
    // Registered after the main window's stand-in, so the real class is the one made by name.
    OVStatusViewController::registerClass();
    // The pop-over registers its window's nib when the first controller is made; one made here registers it now.
    std::make_shared<OVPopOverWindowController>();
}
