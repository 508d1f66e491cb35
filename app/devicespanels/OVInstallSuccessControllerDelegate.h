#pragma once

// The success screen's owner: the screen asks it to fade out and close the install window.
class OVInstallSuccessControllerDelegate {
public:
    virtual ~OVInstallSuccessControllerDelegate() = default;

    virtual void fadeOutInstallWindow() = 0;
    virtual void closeInstallWindow() = 0;
};
