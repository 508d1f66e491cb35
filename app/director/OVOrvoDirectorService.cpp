/*
 * Ties the director to the application's life. Installing registers the factory for this service,
 * gives the director its links and lets effect control ask the director its questions. The launch
 * step then listens for interrupted effects and begins the helper link, and the terminate step
 * undoes the listening before it ends the director.
 */
#include "app/director/OVOrvoDirectorService.h"

#include "app/core/AppDelegate.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/director/OVDirectorStandIns.h"
#include "app/director/OrvoDirector.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Log.h"

OVOrvoDirectorService::OVOrvoDirectorService() = default;

OVOrvoDirectorService::~OVOrvoDirectorService() = default;

void OVOrvoDirectorService::install() {
    AppDelegate::setServiceFactory("OVOrvoDirectorService", [] { return std::make_shared<OVOrvoDirectorService>(); });
    OrvoDirector::director().setLinks(OVDirectorStandIns::links());
    // What effect control asks the director about the output and the player.
    OVEffectsEnvironment::setIsSurroundTypeFXSupported([](const std::vector<std::string>& identifiers) {
        return OrvoDirector::director().shouldShowSurroundTypeFXnotificationFor5_1(identifiers);
    });
    OVEffectsEnvironment::setIsSystemPlayerSilent([] { return OrvoDirector::director().playerSilenceState(); });
}

void OVOrvoDirectorService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    // The lambda holds a bare this, so the observation is kept in a member and must not outlive
    // the service.
    interruptionObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        OrvoDirector::kAudioEngineEffectInterruptedNotification, nullptr, nullptr,
        [this](const Notification& notification) { didInterruptEffectWithNotification(notification); });
    if (const auto& begin = OVCoreEnvironment::current().helperBeginCommunication) {
        begin();
    }
    completion();
}

void OVOrvoDirectorService::applicationWillTerminate(const Notification&) {
    // Dropped before the director ends, so an interruption posted during the ending brings up no
    // notice.
    interruptionObservation_.reset();
    OrvoDirector::director().end();
}

void OVOrvoDirectorService::didInterruptEffectWithNotification(const Notification&) {
    // The notification's content is not read: the director's present state decides, and a missing
    // list of effects counts the same as an empty one.
    const OrvoDirector& director = OrvoDirector::director();
    const bool interrupted =
        director.isEffectsInterrupted() && director.interruptedEffectIds() && !director.interruptedEffectIds()->empty();
    if (!interrupted ||
        OVDefaults::sharedDefaults()->integerForKey(OVDefaults::kSuppressEffectInterruptionAlertState, 0) != 0) {
        return;
    }
    if (const auto& notice = OVCoreEnvironment::current().effectInterruptNotice) {
        notice();
    } else {
        fnd::Log::info("OVOrvoDirectorService", "effects interrupted");
    }
}
