/*
 * Holds the process's one device profile and announces a stored value only when it differs from
 * the last.
 */
#include "app/devices/OVOrvoDeviceProfile.h"

#include "platform/foundation/NotificationCenter.h"

OVOrvoDeviceProfile& OVOrvoDeviceProfile::sharedDeviceProfile() {
    static OVOrvoDeviceProfile profile;
    return profile;
}

void OVOrvoDeviceProfile::updateDeviceProfile(DeviceProfile profile) {
    // Storing and comparing are one atomic step, so concurrent identical updates post once.
    if (profile_.exchange(profile) == profile) {
        return;
    }
    fnd::NotificationCenter::defaultCenter().post(
        kDeviceProfileDidChangeNotification, nullptr,
        fnd::Value{{kActiveDeviceProfileKey, fnd::Value(static_cast<int64_t>(profile))}});
}
