#pragma once

// The folder's one start-up call: registers the settings pages (general, audio, balance, share and support, about) in
// the places the router keeps for them. Main thread, once, before the main window shows.
class OVSettingsPanelsStartup {
public:
    OVSettingsPanelsStartup() = delete;

    static void install();
};
