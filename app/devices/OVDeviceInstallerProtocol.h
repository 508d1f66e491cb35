#pragma once

#include <cstdint>
#include <functional>

// Where one installer stands: 0 → 1 → one of 2 to 5, never back.
enum class OVDeviceInstallerState : uint64_t {
    idle = 0,
    installing = 1,
    // The user declined (the owner programs' question) or dismissed the authorisation prompt.
    cancelled = 2,
    failed = 3,
    succeeded = 4,
    // Only the previous bundle's removal failed, and the driver in place is the one this program prefers.
    succeededWithError = 5,
};

// An installer of the virtual device, as the installation manager drives it.
class OVDeviceInstallerProtocol {
public:
    virtual ~OVDeviceInstallerProtocol() = default;

    // Starts the installation; the outcome is read from installerState() afterwards.
    virtual void performInstallation() = 0;
    virtual OVDeviceInstallerState installerState() const = 0;

    // Whether performInstallationWithCompletion is offered (the optional member of the protocol).
    virtual bool respondsToPerformInstallationWithCompletion() const { return false; }
    // Starts the installation and calls the completion once, on the main queue, when the state is final.
    virtual void performInstallationWithCompletion(std::function<void()> completion) {
        performInstallation();
        if (completion) {
            completion();
        }
    }
};
