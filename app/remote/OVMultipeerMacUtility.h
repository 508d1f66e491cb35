#pragma once

#include "app/effects/OVRemotePacket.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class LTDeviceSession;
class OVPlayerEventsListener;

// The phone-facing identity of this computer, the last part of the engine state, on its own: "ConnectedMacModelName"
// when the model is known and "ConnectedAppIdentifier". Also the session's remote send.
class OVMultipeerMacUtility {
public:
    OVMultipeerMacUtility() = default;

    // {"ConnectedMacModelName" (only when known), "ConnectedAppIdentifier"} from the detected computer and the
    // main bundle.
    fnd::Value dictionaryRepresentationForAudioEngineState() const;
    // The same from given facts; an empty or absent model name leaves the key out.
    static fnd::Value identityFor(const std::optional<std::string>& modelName, const std::string& appIdentifier);

    // Held weakly; kept for callers that pair the identity with the running players.
    void setEventsListener(std::weak_ptr<OVPlayerEventsListener> listener) { eventsListener_ = std::move(listener); }
    std::shared_ptr<OVPlayerEventsListener> eventsListener() const { return eventsListener_.lock(); }

    // Queues the packet to the session's connected phone; nothing without one (the session's own sendPacket).
    static void sendPacketToRemote(LTDeviceSession& session, const OVRemotePacket& packet);

private:
    std::weak_ptr<OVPlayerEventsListener> eventsListener_;
};
