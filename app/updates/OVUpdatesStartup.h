#pragma once

// Gives the program its update road: "OVUpdateService" in the launch chain, the real "OVUpdateController" over the
// main window's stand-in (one controller, shared with the automatic checks' question), and the quit question asked
// while an update runs. Called once by the program, after the alerts' start-up (it replaces their quit question).
class OVUpdatesStartup {
public:
    static void install();
};
