/*
 * Builds the small dictionary that tells the phone which computer and application it is connected
 * to, and hands packets to the session. The member function gathers the facts from this machine;
 * identityFor turns them into keys and touches nothing else, so it can be checked with made-up
 * facts.
 */
#include "app/remote/OVMultipeerMacUtility.h"

#include "app/core/OVAppInfo.h"
#include "app/devices/OVDeviceDetecter.h"
#include "app/effects/OVMacPacketGenerator.h"
#include "frameworks/nearbykit/LTDeviceSession.h"

fnd::Value OVMultipeerMacUtility::dictionaryRepresentationForAudioEngineState() const {
    std::shared_ptr<OVMacDevice> computer = OVDeviceDetecter().currentDevice();
    // Without a detected computer the model key is left out. A missing bundle identifier becomes
    // "", so the application key is written either way.
    return identityFor(computer ? std::optional<std::string>(computer->modelName()) : std::nullopt,
                       OVAppInfo::applicationBundleIdentifierString().value_or(std::string()));
}

fnd::Value OVMultipeerMacUtility::identityFor(const std::optional<std::string>& modelName,
                                              const std::string& appIdentifier) {
    fnd::Value identity = fnd::Value::dictionary();
    if (modelName && !modelName->empty()) {
        identity.set(OVMacPacketGenerator::kConnectedMacModelNameKey, *modelName);
    }
    identity.set(OVMacPacketGenerator::kConnectedAppIdentifierKey, appIdentifier);
    return identity;
}

void OVMultipeerMacUtility::sendPacketToRemote(LTDeviceSession& session, const OVRemotePacket& packet) {
    session.sendPacket(packet);
}
