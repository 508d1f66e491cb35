#pragma once

// Puts the status view in place of app/mainwindow's stand-in: the class and nib "OVStatusViewController" and the
// nibs "OVPopOverWindow" (the pop-over window) and "OVOutputDeviceView" (the device list). The program calls it
// once at start-up, after app/mainwindow's start-up.
class OVStatusMenuStartup {
public:
    static void install();
};
