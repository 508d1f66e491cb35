#pragma once

#include "app/effectsui/OVEffectsUIServices.h"

// The effects panel's one start-up call: registers the storyboards "OVEffects" and "OV3DSurround" (so the router
// makes the real panels, not their stand-ins), the tiles' nibs, the status menu's surround cell, the title bar's
// "OVPreAmpPopOverView", the browser-extension pop-over "OVSurroundExtensionUIController", the surround-type offer the
// automatic switcher shows and the launch service "OVWebExtensionAdonService", and installs the services the panels
// use. Registrations made before or after the main window's stand-ins win either way. Main thread, once, before the
// main window shows.
class OVEffectsUIStartup {
public:
    OVEffectsUIStartup() = delete;

    static void install(OVEffectsUIServices services = {});
};
