#pragma once

#include "app/effects/OVRemotePacket.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>

class OVMacPacketInterpreterDelegate;

// Reads the packets a connected phone sends and turns each request (type 17, a bare dictionary) into exactly one
// call on its delegate. Everything is outside input: a payload that is not JSON, another type, a request without a
// code or with a code outside 20–40, and a request whose keys carry the wrong JSON type (a boolean is no number,
// a number no boolean; a float that leaves the single-precision range) are dropped without reply or log. One per
// connection, main thread.
class OVMacPacketInterpreter {
public:
    static constexpr const char* kRemoteRequestTypeKey = "RemoteRequestType";
    static constexpr const char* kActivePlayerKey = "ActivePlayer";
    // Spelled as the phone sends it.
    static constexpr const char* kFeedbackDisplayStateKey = "eedbackDisplayState";

    OVMacPacketInterpreter() = default;

    // Held weakly: the action handler that owns the connection's other parts.
    void setDelegate(std::weak_ptr<OVMacPacketInterpreterDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<OVMacPacketInterpreterDelegate> delegate() const { return delegate_.lock(); }

    // The entry from the remote service.
    void interpretPacket(const OVRemotePacket& packet);
    // Decodes the payload and dispatches it by type; only type 17 is acted on.
    void ov_notifiyEventOfType(int64_t type, const fnd::Data& data);
    // Dispatches one request dictionary; returns whether a delegate call was made (false: dropped).
    bool ov_sendRequestWithInfo(const fnd::Value& request);

private:
    std::weak_ptr<OVMacPacketInterpreterDelegate> delegate_;
};
