#pragma once

// The folder's one start-up call: registers the per-application volume list, its rows and cells, the balance slider and
// the tap-process list, which other panels embed. Main thread, once, before the main window shows.
class OVVolumeViewsStartup {
public:
    OVVolumeViewsStartup() = delete;

    static void install();
};
