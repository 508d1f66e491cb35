#pragma once

#include <memory>

class OVRouter;

// What the program runs at start, on the main thread, before the service chain: the main window's storyboard, a
// named stand-in for every panel, page and window no subsystem has registered yet, and the router, installed as the
// core's router, and the router as the content's routing. Subsystems that register their panels under the same names
// before or after this keep theirs.
class OVMainWindowStartup {
public:
    static std::shared_ptr<OVRouter> install();
    // The content controller ("OVMainViewController") and the title bar ("OVTitleBar") of this folder.
    static void registerMainWindowClasses();
    // The storyboard "Main": the main window controller with the registered content controller
    // ("OVMainViewController"), or the placeholder content while none is registered.
    static void registerMainStoryboard();
    // Stand-ins, each only where its name is not registered yet.
    static void registerStandIns();
};
