#pragma once

#include "app/director/OrvoDirector.h"

// What the director calls in parts of the program that have not joined yet: the component installer answers the
// driver check from the device manager, and the remote service, the playback-session analytics and the radio
// queue only log what they were asked. Each entry is replaced when its part joins.
class OVDirectorStandIns {
public:
    // The director's links for the running program.
    static OrvoDirector::Links links();
    // Whether the virtual device's driver is installed in a version the program accepts (or capture needs no
    // driver): what the component installer answers before system-wide playback may start.
    static bool driverInstalled(OrvoDeviceManager& manager);
};
