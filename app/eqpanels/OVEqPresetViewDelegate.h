#pragma once

// The preset list's owner (the equalizer panel): closing the list with its tidying, and the open-or-close step the
// list runs to come back fresh after leaving edit mode.
class OVEqPresetViewDelegate {
public:
    virtual ~OVEqPresetViewDelegate() = default;
    virtual void collapsePresetList() = 0;
    virtual void togglePresetList() = 0;
};
