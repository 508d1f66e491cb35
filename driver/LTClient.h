#pragma once

#include "platform/audio/hal/PlugInInterface.h"

#include <cstdint>
#include <optional>
#include <string>

// One application that opened the device, with the volume applied to its output.
class LTClient {
public:
    // The default record: ids 0, no bundle identifier.
    LTClient() = default;
    explicit LTClient(const hal::PlugInClientInfo& info);

    uint32_t ClientID() const { return clientID_; }
    int32_t ProcessID() const { return processID_; }
    const std::optional<std::string>& BundleID() const { return bundleID_; }
    float RelativeVolume() const { return relativeVolume_; }
    void SetRelativeVolume(float volume) { relativeVolume_ = volume; }
    bool IsDummyClient() const { return clientID_ == 0 && processID_ == 0 && !bundleID_; }

private:
    uint32_t clientID_ = 0;
    int32_t processID_ = 0;
    std::optional<std::string> bundleID_;
    float relativeVolume_ = 1.0f;
};
