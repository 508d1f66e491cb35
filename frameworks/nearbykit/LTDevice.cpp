/*
 * Creates device records and describes them for display; the rest of the record's behaviour is
 * inline in the class.
 */
#include "frameworks/nearbykit/LTDevice.h"

#include "platform/net/NetService.h"

std::shared_ptr<LTDevice> LTDevice::deviceWithDisplayName(const std::string& displayName, const std::string& version) {
    return std::make_shared<LTDevice>(displayName, version);
}

// Forwards to the two-argument form, so records made with different suites but the same name
// compare equal.
std::shared_ptr<LTDevice> LTDevice::deviceWithDisplayName(const std::string& displayName, const std::string& version,
                                                          const std::optional<std::string>& /*suiteName*/) {
    return deviceWithDisplayName(displayName, version);
}

LTDevice::LTDevice(std::string peerID, std::string version)
    : version_(std::move(version)), peerID_(std::move(peerID)) {}

// Uses the current peer ID, so the text changes after setPeerID.
std::string LTDevice::description() const {
    return "Device " + peerID_;
}
