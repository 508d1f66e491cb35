#pragma once

// The install screens' side of one installation attempt. Every member is optional: the defaults do nothing.
// Reports arrive on the main thread, and one attempt gets exactly one of them.
class OVDeviceInstallationManagerDelegateProtocol {
public:
    virtual ~OVDeviceInstallationManagerDelegateProtocol() = default;

    virtual void deviceInstallationDidSucceeded() {}
    virtual void deviceInstallationDidFailed() {}
    virtual void deviceInstallationDidCancelled() {}

    // Set by the manager just before a success that comes from the installer's own answer: true when only the
    // previous bundle's removal failed (installer state 5).
    virtual bool isSuuccededWithError() const { return false; }
    virtual void setIsSuuccededWithError(bool /*succeededWithError*/) {}
};
