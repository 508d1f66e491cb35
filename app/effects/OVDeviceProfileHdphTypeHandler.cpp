/*
 * Reads the active headphone type from the defaults and runs a type change action with it, at the
 * start and again on each device profile notification. The observer's callback holds this object's
 * address, so the destructor must remove it.
 */
#include "app/effects/OVDeviceProfileHdphTypeHandler.h"

#include "app/devices/OVOrvoDeviceProfile.h"
#include "app/effects/OVHeadphoneTypeChangeAction.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/NotificationCenter.h"

OVDeviceProfileHdphTypeHandler::OVDeviceProfileHdphTypeHandler() = default;

OVDeviceProfileHdphTypeHandler::~OVDeviceProfileHdphTypeHandler() {
    if (observing_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
    }
}

void OVDeviceProfileHdphTypeHandler::startObserving() {
    if (!observing_) {
        // The flag keeps a second call from registering twice; that call still applies the stored
        // type.
        observing_ = true;
        fnd::NotificationCenter::defaultCenter().addObserver(
            this, OVOrvoDeviceProfile::kDeviceProfileDidChangeNotification, nullptr,
            [this](const fnd::NotificationCenter::Notification&) { applyStoredHeadphoneType(); });
    }
    applyStoredHeadphoneType();
}

void OVDeviceProfileHdphTypeHandler::applyStoredHeadphoneType() {
    const auto type = headphoneTypeFromRawValue(OVDefaults::sharedDefaults()->activeHeadphoneType());
    OVHeadphoneTypeChangeAction(type).execute();
}
