#pragma once

// The preset outline's step after the earlier edition's presets came in: it rebuilds and reveals them.
class OVImportPresetsDelegate {
public:
    virtual ~OVImportPresetsDelegate() = default;

    virtual void showImportedPresets() = 0;
};
