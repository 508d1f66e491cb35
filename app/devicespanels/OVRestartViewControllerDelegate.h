#pragma once

// What the restart and caution screens ask of the screen that presented them (the install or the upgrade screen).
class OVRestartViewControllerDelegate {
public:
    virtual ~OVRestartViewControllerDelegate() = default;

    // The user declined the restart: the presenter shows the caution form instead.
    virtual void restartScreenDidCancel() = 0;
    // The screen has loaded: the presenter hides its own window, so only the modal one stays.
    virtual void restartScreenDidLoad() = 0;
    // The user went on without restarting: the presenter dismisses the screen and closes the install window.
    virtual void restartScreenDidContinue() = 0;
};
