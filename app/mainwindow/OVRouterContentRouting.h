/*
 * Puts an abstract interface between the main window's content and the router, so content code can
 * ask for screens, panels, notices and playback without knowing the router class. The router is
 * held weakly: this object does not keep it alive and cannot form an ownership cycle with it, so
 * each use has to lock the pointer first.
 */
#pragma once

#include "app/mainwindow/OVMainContentRouting.h"

#include <memory>

class OVRouter;

// What the main window's content and title bar ask of the router, answered by the router. Installed by
// OVMainWindowStartup beside the router.
class OVRouterContentRouting : public OVMainContentRouting {
public:
    explicit OVRouterContentRouting(std::weak_ptr<OVRouter> router) : router_(std::move(router)) {}

    OVActiveScreen activeScreen() const override;
    void showSettingsScreen(const std::string& entry, const std::string& laterTitle, int tab, int section) override;
    void showFeatureTipsDescriptionWindowWithDescriptionNib(const std::string& nibName) override;
    void showFeatureTipsInFullscreen() override;
    void closeFeatureTips() override;
    bool hasVolumeBoostPanel() const override;
    void enableSystemwidePlayback() override;
    void endSystemwideTutorial() override;
    void blinkEnableSystemWideButton() override;
    OVDeviceAccessState deviceAccessState() const override;
    void setTestConfigInfo(std::optional<bool> identifySource) override;
    // `closed` does not run when no notice could be made, so the content must not wait for it.
    void showUnsupportedDriverNotice(std::function<void()> closed) override;
    void togglePlayerPlayback() override;
    void closeLibraryBrowser() override;
    void removeLibraryBrowser() override;
    void applyEffectsOnLook() override;
    void applyEffectsOffLook() override;
    bool requestAudioComponentInstall() override;
    void addDroppedItemsToQueue(const std::vector<OVMediaItemRef>& items) override;

private:
    std::weak_ptr<OVRouter> router_;
};
