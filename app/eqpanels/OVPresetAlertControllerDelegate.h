#pragma once

// Told when the import notice goes away (its window stopped being key or main).
class OVPresetAlertControllerDelegate {
public:
    virtual ~OVPresetAlertControllerDelegate() = default;
    virtual void willCloseWindow() = 0;
};
