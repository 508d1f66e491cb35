#pragma once

// The device code's one start-up call: fills the device services' places in the start-up chain and makes the
// device profile the settings' source of the active output kind. Called once from main, before the service list is
// built.
class DevicesStartup {
public:
    static void install();
};
