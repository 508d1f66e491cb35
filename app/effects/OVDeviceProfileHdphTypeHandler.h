#pragma once

#include "app/effects/OVHeadphoneSettingsModel.h"
#include "app/effects/OVHeadphoneTypes.h"

#include <memory>
#include <optional>

namespace fnd {
class NotificationCenter;
}

// Re-applies the headphone kind stored for the output whenever the device profile changes, and once when it
// starts. The director keeps one for its lifetime. Main thread only.
class OVDeviceProfileHdphTypeHandler {
public:
    OVDeviceProfileHdphTypeHandler();
    ~OVDeviceProfileHdphTypeHandler();
    OVDeviceProfileHdphTypeHandler(const OVDeviceProfileHdphTypeHandler&) = delete;
    OVDeviceProfileHdphTypeHandler& operator=(const OVDeviceProfileHdphTypeHandler&) = delete;

    const OVHeadphoneSettingsModel& headphoneModel() const { return headphoneModel_; }
    const std::optional<OVHeadphoneTypes>& previousHeadphoneType() const { return previousHeadphoneType_; }

    // Follows "DeviceProfileDidChangeNotification" from any sender, then applies the stored kind once.
    void startObserving();
    void applyStoredHeadphoneType();

private:
    OVHeadphoneSettingsModel headphoneModel_;
    std::optional<OVHeadphoneTypes> previousHeadphoneType_;
    bool observing_ = false;
};
