/*
 * Holds the helper's request table and finds entries in it by selector, so both ends can take
 * argument types from one place.
 */
#include "frameworks/helperlink/OrvoHelperProtocol.h"

const std::vector<HelperLinkMessage>& OrvoHelperProtocol::requests() {
    using Type = ipc::Connection::ArgumentType;
    static const std::vector<HelperLinkMessage> table = {
        {kSetLaunchAtLoginStateForBundleId, {Type::Integer, Type::String}},
        {kPlaythroughStartedWithDeviceFromDevice, {Type::String, Type::String}},
        {kPlaythroughDidEnded, {}},
        {kTerminateHelper, {}},
        {kSetKeepHelprRunningState, {Type::Boolean}},
        {kSetHideDrivrState, {Type::Boolean}},
        {kSetInputDeviceMonitorState, {Type::Boolean}},
        {kTestNewConnection, {}},
    };
    return table;
}

// Scans the table in order. The pointer refers into a static table that is never changed, so
// callers may keep it.
const HelperLinkMessage* OrvoHelperProtocol::request(std::string_view selector) {
    for (const HelperLinkMessage& message : requests()) {
        if (message.selector == selector) {
            return &message;
        }
    }
    return nullptr;
}
