#pragma once

// The owner of the stereo component window (the settings page that presented it).
class OVStereoInstallerViewControllerDelegate {
public:
    virtual ~OVStereoInstallerViewControllerDelegate() = default;
    // The window is done (the stereo component installed, or the user cancelled): the owner dismisses and forgets
    // it, and brings its own stereo check box in line with the device.
    virtual void stereoInstallerDidFinish() = 0;
};
