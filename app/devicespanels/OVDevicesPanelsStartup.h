#pragma once

// The device windows' one start-up call: registers the install, upgrade and component screens, the headphone
// settings pop-over and the help pop-over in the places the main window and the launch chain keep for them, and
// fills the router's and the volume subsystem's entries for installing the virtual device and its grouping rules.
// Main thread, once, after the alerts' notices are installed and before the launch chain runs.
class OVDevicesPanelsStartup {
public:
    OVDevicesPanelsStartup() = delete;

    static void install();
};
