#include "app/effects/testsupport/RecordingRemote.h"

#include "app/effects/OVEffectsEnvironment.h"
#include "platform/foundation/Json.h"

namespace effectstest {

RecordingRemote::RecordingRemote(bool connected) : connected_(connected) {
    OVEffectsEnvironment::setHasActiveRemoteConnection([this] { return connected_; });
    OVEffectsEnvironment::setSendRemotePacket([this](const OVRemotePacket& packet) { packets_.push_back(packet); });
}

RecordingRemote::~RecordingRemote() {
    OVEffectsEnvironment::setHasActiveRemoteConnection({});
    OVEffectsEnvironment::setSendRemotePacket({});
}

fnd::Value RecordingRemote::context(size_t index) const {
    return index < packets_.size() ? decodeContext(packets_[index]) : fnd::Value();
}

fnd::Value RecordingRemote::lastContext() const {
    return packets_.empty() ? fnd::Value() : decodeContext(packets_.back());
}

fnd::Value RecordingRemote::decodeContext(const OVRemotePacket& packet) {
    fnd::Expected<fnd::Value> decoded = fnd::Json::parse(packet.packetInformation);
    // A second key beside "RemoteContextInfo" also gives null, so a payload with two entries does
    // not pass as a context.
    if (!decoded || !decoded->isDictionary() || decoded->size() != 1) {
        return {};
    }
    const fnd::Value* context = decoded->find("RemoteContextInfo");
    return context ? *context : fnd::Value();
}

} // namespace effectstest
