/*
 * Passes the stored packet to the environment's sender when executed.
 */
#include "app/effects/OVRemotePacketSendAction.h"

#include "app/effects/OVEffectsEnvironment.h"

void OVRemotePacketSendAction::execute() {
    OVEffectsEnvironment::sendPacketToRemote(packetToSend_);
}
