#pragma once

// Gives the program its sign-in road: the login window's class, which folders below reach by name, and the
// coordinator that signs the user out when the service ends the session. Called once by the program, after the
// accounts' start-up.
class OVLoginStartup {
public:
    static void install();
};
