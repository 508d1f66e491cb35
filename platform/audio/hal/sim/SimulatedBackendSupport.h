#pragma once

// What the files of SimulatedBackend share: its log and error names and a few selector and composition helpers.

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/Types.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hal {

namespace simulated {

inline constexpr const char* kLogComponent = "hal.sim";
inline constexpr const char* kErrorDomain = "hal.SimulatedBackend";
// The simulated host clock starts at one second, so that host times before a device's start stay positive.
inline constexpr uint64_t kManualHostStart = 1000000000ull;

inline bool isDefaultRole(PropertySelector selector) {
    return selector == kAudioHardwarePropertyDefaultOutputDevice ||
           selector == kAudioHardwarePropertyDefaultInputDevice ||
           selector == kAudioHardwarePropertyDefaultSystemOutputDevice;
}

inline bool isSystemSelector(PropertySelector selector) {
    return isDefaultRole(selector) || selector == kAudioHardwarePropertyDevices ||
           selector == kAudioHardwarePropertyProcessObjectList || selector == kAudioHardwarePropertyTapList ||
           selector == kAudioHardwarePropertyDeviceForUID || selector == kAudioHardwarePropertyTranslateUIDToDevice ||
           selector == kAudioHardwarePropertyTranslateUIDToTap ||
           selector == kAudioHardwarePropertyTranslatePIDToProcessObject;
}

inline std::vector<std::string> uidsOf(const fnd::Value& list) {
    std::vector<std::string> uids;
    if (!list.isArray()) {
        return uids;
    }
    for (const auto& entry : *list.asArray()) {
        const fnd::Value& uid = entry.isDictionary() ? entry[kAudioSubDeviceUIDKey] : entry;
        if (uid.isString()) {
            uids.push_back(*uid.asString());
        }
    }
    return uids;
}

inline fnd::Value uidEntries(const std::vector<std::string>& uids) {
    fnd::Value list = fnd::Value::array();
    for (const auto& uid : uids) {
        list.push_back(fnd::Value{{kAudioSubDeviceUIDKey, uid}});
    }
    return list;
}

} // namespace simulated

} // namespace hal
