/*
 * Reconsiders once, at launch, whether playthrough should stay on the tap, from two stored
 * settings and the driver's state.
 */
#include "app/devices/OVTapStateUpdateService.h"

#include "app/devices/OrvoDeviceManager.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/NotificationCenter.h"

OVTapStateUpdateService::OVTapStateUpdateService(std::shared_ptr<OrvoDeviceManager> manager)
    : manager_(std::move(manager)) {}

void OVTapStateUpdateService::applicationDidFinishLaunching(const Notification& /*notification*/,
                                                            Completion completion) {
    const auto defaults = OVDefaults::sharedDefaults();
    // Both settings default to false, so a user choice that was never stored counts as none.
    if (defaults->boolForKey(kShouldUseTapPlaythroughKey, false) &&
        !defaults->boolForKey(kUserActionStateUseTapPlaythroughKey, false)) {
        const auto manager = manager_ ? manager_ : OrvoDeviceManager::shared();
        if (manager->orvoDevicesystemwideState() != OVDeviceAccessState::driverUnavailable) {
            defaults->setShouldUseTapPlaythrough(false);
            // Posted after the setting has changed, so an observer that reads it finds the new
            // value.
            fnd::NotificationCenter::defaultCenter().post(kPlaythroughApproachDidChangeNotification);
        }
    }
    // Reached on every path, whether or not anything was switched.
    if (completion) {
        completion();
    }
}
