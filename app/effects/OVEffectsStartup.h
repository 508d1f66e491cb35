#pragma once

// Gives the launch chain effect control's services, each at its place by name: the effects-state monitor, the
// one-time pitch conversion and the surround-type auto-switch. Called once at start-up, before the application
// delegate builds its service list.
class OVEffectsStartup {
public:
    static void install();
};
