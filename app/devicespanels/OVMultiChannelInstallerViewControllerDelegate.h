#pragma once

// The owner of the multi-channel component window (the settings page that presented it).
class OVMultiChannelInstallerViewControllerDelegate {
public:
    virtual ~OVMultiChannelInstallerViewControllerDelegate() = default;
    // The window is done (the multi-channel component installed, or the user cancelled): the owner dismisses and
    // forgets it, and brings its own stereo check box in line with the device.
    virtual void multiChannelInstallerDidFinish() = 0;
};
