#pragma once

#include "app/effects/OVAction.h"
#include "app/effects/OVRemotePacket.h"

// Hands one packet to the connected phone's session. It does not ask whether a phone is connected: its creators
// did; without a session the packet is dropped.
class OVRemotePacketSendAction : public OVAction {
public:
    explicit OVRemotePacketSendAction(OVRemotePacket packet) : packetToSend_(std::move(packet)) {}

    const OVRemotePacket& packetToSend() const { return packetToSend_; }
    void execute() override;

private:
    OVRemotePacket packetToSend_;
};
