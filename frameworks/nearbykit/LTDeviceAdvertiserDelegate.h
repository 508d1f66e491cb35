#pragma once

#include <memory>

namespace fnd {
class Error;
}

class LTDevice;
class LTRemoteDevice;

// What an advertiser tells its owner, on the main thread. Every call is optional (the defaults do nothing).
class LTDeviceAdvertiserDelegate {
public:
    virtual ~LTDeviceAdvertiserDelegate() = default;

    // The socket or the publication failed, or startAdvertising came while published.
    virtual void didFailAdvertisingWithError(const fnd::Error& /*error*/) {}
    virtual void didSucceededAdvertisingDevice(const std::shared_ptr<LTDevice>& /*device*/) {}
    virtual void didStopAdvertising() {}
    // A paired phone proved it holds its secret and was accepted without asking.
    virtual void didIntitiateAutoConnectWithDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    virtual void forcedInviteAcceptOnDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    // A phone asks to connect: answer with acceptInvite or rejectInvite.
    virtual void didRecieveInviteFromDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    // A connection was refused: incompatible, ignored, or arriving while another one waits.
    virtual void didRecieveInviteFromIncompatibleDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    // The phone that asked went away (closed, failed or broke the rules) before the question was answered; an
    // answer given now does nothing.
    virtual void didLoseInviteFromDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
};
