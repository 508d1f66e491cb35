#pragma once

// The equalizer panel's one start-up call: registers the storyboard "OVEqualizer" (so the router's
// loadEqualizerPanel makes the real panel, not its stand-in), the preset list's storyboard "OVEqualizerPresetList",
// the interface files the list loads ("OVPresetOutlineView", "OVImportPresetAlert"), the alert catalogue's maker of
// the import notice, the profile windows ("OVProfileListWindowController", "OVSaveOptionWindowController") and the
// class "OVCustomProfilesInfoViewController" that the title bar lays into its profile place. A registration made before
// or after the main window's stand-ins wins either way. Main thread, once, before the main window shows; the effects
// panel's services (OVEffectsUIStartup) are the ones the panel's view models use.
class OVEqPanelsStartup {
public:
    OVEqPanelsStartup() = delete;

    static void install();
};
