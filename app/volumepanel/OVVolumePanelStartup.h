#pragma once

// The folder's one start-up call: registers the main window's volume column in the place of its stand-in. Main thread,
// once, before the main window shows.
class OVVolumePanelStartup {
public:
    OVVolumePanelStartup() = delete;

    static void install();
};
