#include "app/musicviews/OVMusicViewsStartup.h"

#include "app/director/OrvoDirector.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/mainwindow/OVRouter.h"
#include "app/music/OVMusicEnvironment.h"
#include "app/musicviews/OVMusicPlayerController.h"
#include "app/musicviews/OVPlayerVM.h"
#include "app/musicviews/OVPlayerViewController.h"
#include "app/musicviews/OVSearchStandIn.h"

#include "platform/ui/ClassRegistry.h"

#include <string>

void OVMusicViewsStartup::install() {
    // These replace the main window's stand-ins, which stay registered first as the fallback.
    OVPlayerViewController::registerStoryboard();
    OVPlayerVM::registerClass();
    OVMusicPlayerController::registerClass();
    OVSearchStandIn::registerNib();
    ui::ClassRegistry::registerStandIn(OVSearchPanel::kClassName, [] { return std::make_shared<OVSearchStandIn>(); });

    OVMusicEnvironment& environment = OVMusicEnvironment::shared();
    environment.startPlayback = [] { OVPlayerVM::shared()->startPlayback(); };
    environment.setActiveItem = [](std::shared_ptr<OVMediaItem> item) {
        OVPlayerVM::shared()->setActiveItem(std::move(item));
    };
    environment.switchEffectsOn = [] {
        OVOrvoStateChangeAction action(true);
        action.setShouldUpdateRemote(true);
        return action.executeAction();
    };
    // The radio queue offers system-wide enhancement through the volume panel; without one nothing is offered.
    environment.enableSystemwidePlayback = [] {
        const std::shared_ptr<OVVolumeBoostPanel>& panel = OVRouter::sharedRouter().volumeBoostViewController();
        if (!panel) {
            return false;
        }
        panel->enableSystemwidePlayback();
        return true;
    };
    environment.showEffectsState = [](bool effectsOn) {
        OVRouter& router = OVRouter::sharedRouter();
        if (effectsOn) {
            router.hideMainPanels();
        } else {
            router.showMainPanels();
        }
    };
    environment.refreshLocalPlaylists = [] {
        if (const auto& browser = OVRouter::sharedRouter().browserViewController()) {
            browser->refreshLocalPlaylists();
        }
    };
    // The Music library's lookups are the program's to fill (it knows whether the user has a music folder).

    // The named playback sessions ("Radio", "Orvo") the router reports.
    OrvoDirector::director().mediaPlayer().setSessionLinks(
        [](const std::string& name) { OVRouter::sharedRouter().beginSession(name); },
        [](const std::string& name) { OVRouter::sharedRouter().endSession(name); });
}
