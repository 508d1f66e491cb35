#pragma once

#include "app/volume/OVProcessInfo.h"

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// One client of the virtual device as the device lists it: one process that has the device open.
struct OVAudioDeviceClient {
    // "cuid" of the device's client list.
    uint32_t deviceUniqueClientID = 0;
    // "cbid"; absent when the device reports none.
    std::optional<std::string> bundleId;
    // The part of bundleId after its last dot.
    std::optional<std::string> clientName;
    // "cpid".
    int32_t processId = 0;
    // Absent when the process table could not be read.
    std::optional<OVProcessInfo> parentProcessInfo;

    // The part of a bundle identifier after its last dot ("org.example.Player" gives "Player").
    static std::string nameFromBundleId(const std::string& bundleId) {
        const size_t dot = bundleId.rfind('.');
        return dot == std::string::npos ? bundleId : bundleId.substr(dot + 1);
    }

    // How the client travels in notifications: "cuid", "cpid" and "cbid" (left out when absent).
    fnd::Value description() const {
        fnd::Value value{{"cuid", fnd::Value(static_cast<int64_t>(deviceUniqueClientID))},
                         {"cpid", fnd::Value(static_cast<int64_t>(processId))}};
        if (bundleId) {
            value.set("cbid", fnd::Value(*bundleId));
        }
        return value;
    }
};
