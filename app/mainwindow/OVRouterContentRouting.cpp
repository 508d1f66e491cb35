/*
 * Passes the main content's requests on to the router, which is held weakly through router_, so
 * the content does not keep it alive. Each method locks the pointer first: with the router gone,
 * actions do nothing and queries give a fallback answer. Requests meant for the volume boost or
 * player panel also need that panel to have been made. Most methods are plain forwards, but a few
 * adapt arguments, choose a completion or turn a result into a bool.
 */
#include "app/mainwindow/OVRouterContentRouting.h"

#include "app/controls/OVBlinkAnimation.h"
#include "app/mainwindow/OVRouter.h"

#include "platform/ui/Button.h"

OVActiveScreen OVRouterContentRouting::activeScreen() const {
    const auto router = router_.lock();
    // The fallback is the same screen a new router starts on.
    return router ? router->activeScreen() : OVActiveScreen::eMainScreen;
}

void OVRouterContentRouting::showSettingsScreen(const std::string& entry, const std::string&, int, int section) {
    if (auto router = router_.lock()) {
        // An empty entry becomes "no identifier", the second and third arguments are ignored, and
        // the page is always 1. For example, an empty entry with section 2 becomes
        // showSettingsScreen(nullopt, 1, 2).
        router->showSettingsScreen(entry.empty() ? std::nullopt : std::optional<std::string>(entry), 1, section);
    }
}

void OVRouterContentRouting::showFeatureTipsDescriptionWindowWithDescriptionNib(const std::string& nibName) {
    if (auto router = router_.lock()) {
        router->showFeatureTipsDescriptionWindowWithDescriptionNib(nibName);
    }
}

void OVRouterContentRouting::showFeatureTipsInFullscreen() {
    if (auto router = router_.lock()) {
        router->showFeatureTipsInFullscreen();
    }
}

void OVRouterContentRouting::closeFeatureTips() {
    if (auto router = router_.lock()) {
        router->closeFeatureTips();
    }
}

bool OVRouterContentRouting::hasVolumeBoostPanel() const {
    const auto router = router_.lock();
    return router && router->volumeBoostViewController();
}

void OVRouterContentRouting::enableSystemwidePlayback() {
    // The pointer locked in the condition lives to the end of the if, which keeps the router alive
    // during the call.
    if (auto router = router_.lock(); router && router->volumeBoostViewController()) {
        router->volumeBoostViewController()->enableSystemwidePlayback();
    }
}

void OVRouterContentRouting::endSystemwideTutorial() {
    if (auto router = router_.lock(); router && router->volumeBoostViewController()) {
        router->volumeBoostViewController()->endSystemwideTutorial();
    }
}

void OVRouterContentRouting::blinkEnableSystemWideButton() {
    const auto router = router_.lock();
    if (!router || !router->volumeBoostViewController()) {
        return;
    }
    // The panel may have no button to offer, so the pointer is checked before it is dereferenced.
    if (ui::Button* button = router->volumeBoostViewController()->enableSysWideButton()) {
        OVBlinkAnimation::blink(*button, 2);
    }
}

OVDeviceAccessState OVRouterContentRouting::deviceAccessState() const {
    const auto router = router_.lock();
    // Without a router the base class's answer is used.
    return router ? router->deviceAccessState() : OVMainContentRouting::deviceAccessState();
}

void OVRouterContentRouting::setTestConfigInfo(std::optional<bool> identifySource) {
    if (auto router = router_.lock()) {
        router->setTestConfigInfo(identifySource);
    }
}

void OVRouterContentRouting::showUnsupportedDriverNotice(std::function<void()> closed) {
    if (auto router = router_.lock()) {
        router->showUnsupportedDriverNotice(std::move(closed));
    }
}

void OVRouterContentRouting::togglePlayerPlayback() {
    if (auto router = router_.lock(); router && router->playerViewController()) {
        router->playerViewController()->togglePlayPause();
    }
}

void OVRouterContentRouting::closeLibraryBrowser() {
    auto router = router_.lock();
    // isBrowserVisible tells whether the browser controller exists, so no close is started when
    // there is none.
    if (!router || !router->isBrowserVisible()) {
        return;
    }
    // The completion may run after the router is gone; a strong pointer in it would keep the
    // router alive until the close had finished.
    std::weak_ptr<OVRouter> weak = router;
    router->closeBrowser(true, [weak] {
        if (auto closed = weak.lock()) {
            closed->libraryBrowserDidClose();
        }
    });
}

// Unlike closeLibraryBrowser, this neither checks for an open browser nor waits for a close to
// complete.
void OVRouterContentRouting::removeLibraryBrowser() {
    if (auto router = router_.lock()) {
        router->removeLibraryBrowser();
    }
}

void OVRouterContentRouting::applyEffectsOnLook() {
    if (auto router = router_.lock()) {
        router->showEffectsOnState();
    }
}

void OVRouterContentRouting::applyEffectsOffLook() {
    if (auto router = router_.lock()) {
        router->showEffectsOffState();
    }
}

bool OVRouterContentRouting::requestAudioComponentInstall() {
    const auto router = router_.lock();
    // This asks the user as well as answering. Refused microphone access also gives true, because
    // handleComponentWarning returns 1 after showing the permission notice.
    return router && router->handleComponentWarning() != 0;
}

void OVRouterContentRouting::addDroppedItemsToQueue(const std::vector<OVMediaItemRef>& items) {
    if (auto router = router_.lock()) {
        // playerControl makes the control when there is none, so items can be dropped before
        // anything has played.
        router->playerControl().addDroppedItemsToQueue(items);
    }
}
