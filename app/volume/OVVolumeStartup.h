#pragma once

// Gives the launch chain the volume side's services: the per-application volume's state step, the balance monitor
// and the remembered-preset notice. Called once by the program before the chain is built.
class OVVolumeStartup {
public:
    static void install();
};
