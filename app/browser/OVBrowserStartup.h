#pragma once

// The library browser takes its places at start-up: the interfaces of the status view, the source outline and the
// browser, the local library's browser as every controller's local source, and the browser controller made by name
// in place of the main window's stand-in. Run once, after the main window's and the music views' start-up.
class OVBrowserStartup {
public:
    static void install();
};
