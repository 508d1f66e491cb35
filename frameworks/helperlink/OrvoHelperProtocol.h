#pragma once

#include "frameworks/helperlink/HelperLinkMessage.h"

#include <vector>

// The requests the helper program serves to its owner. Every request is a round trip (none is one-way). Device ids
// belong to one process, so playthrough's devices cross as UIDs and each end converts them.
struct OrvoHelperProtocol {
    // (state: integer, bundle identifier: string, "" for none)
    static constexpr const char* kSetLaunchAtLoginStateForBundleId = "setLaunchAtLoginState:forBundleId:";
    // (output device UID: string, capture device UID: string)
    static constexpr const char* kPlaythroughStartedWithDeviceFromDevice = "playthroughStartedWithDevice:fromDevice:";
    static constexpr const char* kPlaythroughDidEnded = "playthroughDidEnded";
    static constexpr const char* kTerminateHelper = "terminateHelper";
    // (boolean)
    static constexpr const char* kSetKeepHelprRunningState = "setKeepHelprRunningState:";
    static constexpr const char* kSetHideDrivrState = "setHideDrivrState:";
    static constexpr const char* kSetInputDeviceMonitorState = "setInputDeviceMonitorState:";
    // Answers the helper's registered connection name (string).
    static constexpr const char* kTestNewConnection = "testNewConnection";

    // Every request with its argument types, in declaration order.
    static const std::vector<HelperLinkMessage>& requests();
    // The entry of a selector; null for one the protocol does not hold.
    static const HelperLinkMessage* request(std::string_view selector);
};
