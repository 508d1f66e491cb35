#pragma once

#include "app/devices/DeviceProfile.h"

#include <atomic>

// The kind of output now in use, for the whole process. The director stores it when the output changes; effect
// settings, presets and panels read it.
class OVOrvoDeviceProfile {
public:
    static constexpr const char* kDeviceProfileDidChangeNotification = "DeviceProfileDidChangeNotification";
    static constexpr const char* kActiveDeviceProfileKey = "ActiveDeviceProfile";

    static OVOrvoDeviceProfile& sharedDeviceProfile();

    DeviceProfile deviceProfile() const { return profile_.load(); }
    DeviceProfile activeDeviceProfile() const { return deviceProfile(); }
    void setDeviceProfile(DeviceProfile profile) { profile_.store(profile); }
    // Stores `profile` and, when it differs from the stored one, posts the change (no object, the new value under
    // "ActiveDeviceProfile").
    void updateDeviceProfile(DeviceProfile profile);

private:
    std::atomic<DeviceProfile> profile_{DeviceProfile::internalSpeaker};
};
