#pragma once

#include "app/effects/OVRemotePacket.h"
#include "platform/foundation/Value.h"

#include <vector>

namespace effectstest {

// A connected phone for the actions: installs itself as the environment's remote service while it lives and keeps
// every packet sent. Main thread only.
class RecordingRemote {
public:
    explicit RecordingRemote(bool connected = true);
    ~RecordingRemote();
    RecordingRemote(const RecordingRemote&) = delete;
    RecordingRemote& operator=(const RecordingRemote&) = delete;

    void setConnected(bool connected) { connected_ = connected; }

    const std::vector<OVRemotePacket>& packets() const { return packets_; }
    void clear() { packets_.clear(); }
    // The "RemoteContextInfo" of the packet at the index, decoded from its JSON; null when it is not such a packet.
    fnd::Value context(size_t index) const;
    // The context of the last packet; null when none was sent.
    fnd::Value lastContext() const;

    // Decodes a packet's JSON payload and unwraps "RemoteContextInfo"; null when it is not such a payload.
    static fnd::Value decodeContext(const OVRemotePacket& packet);

private:
    bool connected_;
    std::vector<OVRemotePacket> packets_;
};

} // namespace effectstest
