/*
 * Routes the status view's questions and commands either to an installed function or to the
 * director, router, sound player and application. The choice depends only on whether the entry is
 * set, so an installed function replaces the real call completely. mediaItem() and
 * refreshMediaItem() fall back through player(), so they follow an installed playerControl too.
 */
#include "app/statusmenu/OVStatusMenuServices.h"

#include "app/director/OrvoDirector.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/mainwindow/OVMainPanels.h"
#include "app/mainwindow/OVRouter.h"
#include "app/volume/OVNotificationSoundPlayer.h"

#include "platform/ui/Application.h"

#include <utility>

namespace {

OVStatusMenuServices& installed() {
    static OVStatusMenuServices services;
    return services;
}

} // namespace

const OVStatusMenuServices& OVStatusMenuServices::shared() {
    return installed();
}

// The whole set is replaced at once; an entry left empty returns to its fallback.
void OVStatusMenuServices::setShared(OVStatusMenuServices services) {
    installed() = std::move(services);
}

bool OVStatusMenuServices::systemwideProcessingPossible() const {
    return isSystemwideProcessingPossible ? isSystemwideProcessingPossible()
                                          : OrvoDirector::director().shouldEnableSystemwidePlayback();
}

std::string OVStatusMenuServices::autoEQModel() const {
    if (autoEQHeadphoneModel) {
        return autoEQHeadphoneModel();
    }
    const std::shared_ptr<OVAutoEqualizer>& setting = OrvoDirector::director().audioSystem().autoEQSetting();
    // A missing setting object gives an empty name, the same answer as no model.
    return setting ? setting->activeHeadphone() : std::string();
}

OVPlayerControl& OVStatusMenuServices::player() const {
    // Returns a reference, so an installed function has to hand out a player that outlives the
    // caller's use of it.
    return playerControl ? playerControl() : OVRouter::sharedRouter().playerControl();
}

bool OVStatusMenuServices::mediaItem() const {
    return hasActiveMediaItem ? hasActiveMediaItem() : player().hasActiveMediaItem();
}

void OVStatusMenuServices::refreshMediaItem() const {
    if (refreshActiveMediaItem) {
        refreshActiveMediaItem();
        return;
    }
    player().refreshActiveMediaItem();
}

void OVStatusMenuServices::volumeChangeSound() const {
    if (playVolumeChangeSound) {
        playVolumeChangeSound();
        return;
    }
    // A new player each time: the shared sound player keeps the click alive while it plays.
    OVNotificationSoundPlayer().playVolumeChangeSound();
}

void OVStatusMenuServices::openMainWindow() const {
    if (showMainWindow) {
        showMainWindow();
        return;
    }
    OVRouter::sharedRouter().showMainWindow();
}

void OVStatusMenuServices::terminateApplication() const {
    if (terminate) {
        terminate();
        // Returning here keeps the real application running when a function is installed.
        return;
    }
    ui::Application::shared().terminate();
}
