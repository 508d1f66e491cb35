#pragma once

// The remote-control side's start-up: the global hotkeys (the router's launch step begins their handling through
// the entry installed here), their on-screen feedback (the "OVHotKeyFeedback" window the router makes by name, and
// the entries through which the volume and service layers ask for it), and the music player offered to the desktop
// (OVMprisPlayerService) on the user's session bus (DBUS_SESSION_BUS_ADDRESS, else the runtime folder's bus). The program calls install() once the router
// and the music player's view model are in place (after OrvoStartup::installServices' windows and music views), and
// tearDown() at quit before the router goes. Without a session bus the program runs on without the export. Main
// thread only.
class OVRemoteStartup {
public:
    static void install();
    static void tearDown();
    // Whether the desktop export runs (tests).
    static bool isInstalled();
};
