#pragma once

// The notices' one start-up call: puts the effect-interrupt notice, the effect-selection notice, the output-device
// notice, the permission window and the voice-isolation notice where the core, effect control, the router and the
// voice-isolation monitor ask for them, and places notices on the display of the router's main window. Called once
// from main, on the main thread, before the service chain starts.
class OVNoticesStartup {
public:
    static void install();
};
