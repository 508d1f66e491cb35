#pragma once

// How the profile and preset stores, which hold the settings store weakly, have it save after they change records.
class OVSettingsStoreDelegate {
public:
    virtual ~OVSettingsStoreDelegate() = default;
    virtual void save() = 0;
};
