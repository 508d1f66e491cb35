#pragma once

// The equalizer panel's one start-up call: registers the storyboard "OVEqualizer" (so the router's
// loadEqualizerPanel makes the real panel, not its stand-in) and the interface files the panel loads. A registration
// made before or after the main window's stand-ins wins either way. Main thread, once, before the main window shows;
// the effects panel's services (OVEffectsUIStartup) are the ones the panel's view models use.
class OVEqPanelsStartup {
public:
    OVEqPanelsStartup() = delete;

    static void install();
};
