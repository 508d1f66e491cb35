#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/LayoutAudit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ui::test {

// How the gallery programs draw a look (header only, so that they need not link the test libraries), so that
// scripts/screens can walk them at each scale and audit what they show. ORVO_UI_SCALE (1, 1.5, 2…) gives the scale, as
// it does to the program on a desktop; ORVO_LAYOUT_AUDIT=1 asks for the audit.
class GalleryLook {
public:
    static constexpr const char* kScaleEnvironmentKey = "ORVO_UI_SCALE";
    static constexpr const char* kAuditEnvironmentKey = "ORVO_LAYOUT_AUDIT";
    // Starts each finding's line, so that scripts/screens can count them whatever else a gallery prints.
    static constexpr const char* kFindingPrefix = "layout finding: ";

    // ORVO_UI_SCALE when it holds a scale of 1 or more, else 1.
    static double scale();
    // Puts the shared application's headless screen at the scale: a 1920 × 1080-pixel monitor, so fewer points as
    // the scale grows. Call it before the look's windows are laid out.
    static void useScale();
    // Draws the window (at the scale) into a PNG; when asked, audits it with the windows on screen and prints each
    // finding on standard error after the picture's name. False (and said) when the picture was not written; the
    // findings leave the gallery's walk and its exit status alone.
    static bool write(Window& window, const std::string& png);
};

inline double GalleryLook::scale() {
    const char* value = std::getenv(kScaleEnvironmentKey);
    double scale = value ? std::atof(value) : 1.0;
    return scale >= 1.0 ? scale : 1.0;
}

inline void GalleryLook::useScale() {
    auto application = Application::sharedPointer();
    auto* server = application ? dynamic_cast<HeadlessWindowServer*>(&application->windowServer()) : nullptr;
    if (!server) {
        return;
    }
    const Screen pixels = HeadlessWindowServer::defaultScreen();
    const double s = scale();
    const Rect frame(0, 0, pixels.frame().width() / s, pixels.frame().height() / s);
    const double panel = pixels.frame().height() - pixels.visibleFrame().height();
    server->setScreens({Screen(frame, {0, 0, frame.width(), frame.height() - panel}, s, pixels.localizedName())});
}

inline bool GalleryLook::write(Window& window, const std::string& png) {
    useScale();
    if (!window.writePNG(png)) {
        std::fprintf(stderr, "could not write %s\n", png.c_str());
        return false;
    }
    const char* audit = std::getenv(kAuditEnvironmentKey);
    if (!audit || std::string(audit) != "1") {
        return true;
    }
    std::vector<Window*> windows;
    if (auto application = Application::sharedPointer()) {
        windows = application->orderedWindows();
    }
    if (std::find(windows.begin(), windows.end(), &window) == windows.end()) {
        windows.insert(windows.begin(), &window);
    }
    const std::string look = std::filesystem::path(png).stem().string();
    for (const LayoutAudit::Finding& finding : LayoutAudit::audit(windows)) {
        std::fprintf(stderr, "%s%s @%g: %s\n", kFindingPrefix, look.c_str(), scale(),
                     LayoutAudit::describe(finding).c_str());
    }
    return true;
}

} // namespace ui::test
