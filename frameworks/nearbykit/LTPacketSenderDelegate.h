#pragma once

#include <cstdint>

class LTPacketSender;

// What a sender reports to its session (held weakly). Every call has a harmless default.
class LTPacketSenderDelegate {
public:
    virtual ~LTPacketSenderDelegate() = default;

    // Main queue, after a quality-of-service tick that counted delayed messages: this one when they were discarded
    // (drop on), didQueuePackets when they were only counted (monitoring on).
    virtual void didDropConsiderableAmountOfPackets(LTPacketSender& /*sender*/) {}
    virtual void didQueuePackets(LTPacketSender& /*sender*/) {}
    // Sender thread: the stream failed, ended or stalled. Reported once; the sender stays until stopped.
    virtual void streamEndOccured() {}
    // Main queue: an application packet of this type is out.
    virtual void didFinishedSendingPacket(int64_t /*packetType*/) {}
    // Main queue: a file's data is out.
    virtual void didFinishedSendingFile() {}
    // Sender thread: the disconnect information is out.
    virtual void didFinishedSendingDiconnectInfo() {}
};
