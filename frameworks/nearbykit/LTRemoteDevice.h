#pragma once

#include "frameworks/nearbykit/LTDevice.h"

#include <cstdint>
#include <string>

// The other end of a session, with the state of its invitation.
class LTRemoteDevice : public LTDevice {
public:
    // The invitation's state; the numbers are the ones callers compare against.
    enum class State : uint64_t {
        Idle = 0,
        InvitePending = 1,
        Refused = 2,
        Connected = 3,
    };

    LTRemoteDevice(std::string peerID, std::string version) : LTDevice(std::move(peerID), std::move(version)) {}

    // The accepted connection's descriptor on the advertising side; -1 until then.
    int32_t socketHandle() const { return socketHandle_; }
    void setSocketHandle(int32_t handle) { socketHandle_ = handle; }
    State deviceState() const { return deviceState_; }
    void setDeviceState(State state) { deviceState_ = state; }
    // The second component of the device's service name (browsing side).
    const std::string& supportedVersion() const { return supportedVersion_; }
    void setSupportedVersion(std::string version) { supportedVersion_ = std::move(version); }
    // The peer's IPv4 address on the advertising side, empty when unknown.
    const std::string& ipAddress() const { return ipAddress_; }
    void setIpAddress(std::string address) { ipAddress_ = std::move(address); }

private:
    int32_t socketHandle_ = -1;
    State deviceState_ = State::Idle;
    std::string supportedVersion_;
    std::string ipAddress_;
};
