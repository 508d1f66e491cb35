/*
 * Registers factories by service name and a source for the sound player. Nothing is built here:
 * each lambda runs when its object is asked for, so install() must come before AppDelegate builds
 * its chain.
 */
#include "app/volume/OVVolumeStartup.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/volume/OVAppPresetRememberNotifyService.h"
#include "app/volume/OVAppWideVolumeControlStateService.h"
#include "app/volume/OVBalanceMonitorService.h"
#include "app/volume/OVSoundPlayer.h"

#include <memory>

void OVVolumeStartup::install() {
    AppDelegate::setServiceFactory("OVAppWideVolumeControlStateService",
                                   [] { return std::make_shared<OVAppWideVolumeControlStateService>(); });
    // The balance monitor is one object, so that the installation screen's reset request reaches the running one.
    AppDelegate::setServiceFactory("OVBalanceMonitorService", [] { return OVBalanceMonitorService::shared(); });
    // Like the state service's factory, this makes a new object on each call.
    AppDelegate::setServiceFactory("OVAppPresetRememberNotifyService",
                                   [] { return std::make_shared<OVAppPresetRememberNotifyService>(); });
    OVServiceEnvironment::setSoundPlayer([] { return OVSoundPlayer::shared(); });
}
