#pragma once

// The library browser's data side takes its places at start-up: the status view's interface, and the router's
// opened files answered through the picker model. Run once, after the music views' start-up.
class OVBrowserStartup {
public:
    static void install();
};
