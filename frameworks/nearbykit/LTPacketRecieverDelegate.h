#pragma once

#include <string>

class LTPacketReciever;
struct LTPacket;

// What a receiver reports to its session (held weakly), all on the receiver thread. Every call has a harmless
// default.
class LTPacketRecieverDelegate {
public:
    virtual ~LTPacketRecieverDelegate() = default;

    // An application packet (only once the session is accepted) or a pairing message (types 8 and 9, at any time).
    virtual void didRecievePacket(const LTPacket& /*packet*/, LTPacketReciever& /*reciever*/) {}
    virtual void didFinishedDownloadingFileAtPath(const std::string& /*path*/) {}
    virtual void willInitiateDownloadingFile() {}
    // The stream failed or ended, or the peer broke the rules (a file before acceptance, an oversized payload, a
    // refused file name). Reported once, after a half-received file was deleted.
    virtual void streamEndOccured() {}
    // False exactly when the payload was "Rejected".
    virtual void didRecievedAcceptInfo(bool /*accepted*/) {}
    virtual void didRecievedDisconnectInfo() {}
};
