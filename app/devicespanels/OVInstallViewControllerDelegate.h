#pragma once

// The install screen's owner (the installation-screen service): the screen never closes its own window.
class OVInstallViewControllerDelegate {
public:
    virtual ~OVInstallViewControllerDelegate() = default;

    // Orders the owner's install window out, leaving only the restart screen visible.
    virtual void orderOutInstallWindow() = 0;
    // Orders the install window out, forgets it and lets the launch go on (once).
    virtual void closeInstallWindow() = 0;
};
