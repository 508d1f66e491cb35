#pragma once

// Gives the settings classes what they need from the application core: the system version, the processor kind, the
// vendor configuration, the registered notification and analytics services, the system facts of the
// device-information dictionary and the error presentation. Installed once at start-up, before the service chain.
class OVSettingsSources {
public:
    OVSettingsSources() = delete;
    static void install();
};
