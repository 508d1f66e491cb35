#pragma once

#include <memory>

namespace fnd {
class Error;
}

class LTRemoteDevice;

// What a browser tells its owner, on the main thread. Every call is optional (the defaults do nothing).
class LTDeviceBrowserDelegate {
public:
    virtual ~LTDeviceBrowserDelegate() = default;

    virtual void didStartBrowsing() {}
    // A search could not start or a service did not resolve.
    virtual void discoveryDidFailWithError(const fnd::Error& /*error*/) {}
    virtual void didDiscoverDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    virtual void didLoseDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    // The first browse window ended.
    virtual void didCompleteBrowsing() {}
    virtual void didAutoInviteOnRequestedDevice() {}
    virtual void didAutoInviteOnDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    virtual void didInviteOnDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
    virtual void didCancelInviteForDevice(const std::shared_ptr<LTRemoteDevice>& /*device*/) {}
};
