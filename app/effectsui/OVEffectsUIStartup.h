#pragma once

#include "app/effectsui/OVEffectsUIServices.h"

// The effects panel's one start-up call: registers the storyboard "OVEffects" (so the router makes the real panel,
// not its stand-in), the tiles' nibs, the status menu's surround cell and the title bar's "OVPreAmpPopOverView",
// and installs the services the panels use. Registrations made before or after the main window's stand-ins win
// either way. Main thread, once, before the main window shows.
class OVEffectsUIStartup {
public:
    OVEffectsUIStartup() = delete;

    static void install(OVEffectsUIServices services = {});
};
