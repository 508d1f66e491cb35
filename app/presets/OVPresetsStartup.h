#pragma once

#include <memory>

class OVDataStore;
class OVSettingsStore;

// Gives every settings store its profile and preset stores: installs the settings layer's store-created hook, which
// makes both over the store's context (the store as their weakly held delegate, so it must be owned by a shared
// pointer for their changes to be saved), brings stored profiles up to date and installs the built-in presets, all
// in one save.
// Also gives the launch chain this library's service, the headphone-equalizer data installation.
class OVPresetsStartup {
public:
    // The built-in presets come from the data store (a data store over the main bundle when none is given).
    static void install(std::shared_ptr<OVDataStore> dataStore = nullptr);
    // What the hook does, for a store made while no hook was installed.
    static void attachStores(OVSettingsStore& settingsStore, std::shared_ptr<OVDataStore> dataStore = nullptr);
};
