#pragma once

// The owner of the upgrade screen (the installation-screen service): the three things the screen asks of the install
// window it lives in.
class OVInstallDeviceDelegate {
public:
    virtual ~OVInstallDeviceDelegate() = default;
    // Takes the install window off screen, so that only the modal restart or caution screen stays in view.
    virtual void orderOutInstallWindow() = 0;
    // Fades the install window's content out (0.5 s), then lets it go.
    virtual void fadeOutInstallWindow() = 0;
    // Orders the install window out and runs the owner's completion, once.
    virtual void closeInstallWindow() = 0;
};
