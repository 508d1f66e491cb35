#pragma once

#include <memory>
#include <string>

class LTRemoteDevice;
struct LTPacket;

// What a session tells its owner. Every call is optional (the defaults do nothing). Reports that change the
// session's state arrive on the main thread; the three progress-like reports of files arrive on the receiver or
// sender thread, as marked.
class LTDeviceSessionDelegate {
public:
    virtual ~LTDeviceSessionDelegate() = default;

    // Advertising side: the phone was accepted.
    virtual void didConnectDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    // The connection ended; `device` is empty when there was none.
    virtual void didDisconnectDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    // An application packet from the connected peer.
    virtual void didReceivePacket(const LTPacket& /*packet*/) {}
    // Browsing side: the advertiser answered.
    virtual void didAcceptInviteForDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    virtual void didDeclineInviteForDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    // Browsing side: no answer within the invite's time-out.
    virtual void didTimedOutInviteRequestForRemoteDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    virtual void didDropDelayedMessage() {}
    virtual void didQueuePackets() {}
    virtual void didFinishedSendingPacket() {}
    virtual void didFinishedSendingFile() {}
    // Sender thread.
    virtual void didFinishedSendingDiconnectInfo() {}
    // Receiver thread.
    virtual void willInitiateDownloadingFile() {}
    // Receiver thread.
    virtual void didFinishedDownloadingFileAtPath(const std::string& /*path*/) {}
    virtual void didConnectedWifi() {}
    virtual void didLostWifi() {}
};
