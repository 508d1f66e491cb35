#pragma once

// The notices' one start-up call: puts the effect-interrupt notice and the effect-selection notice where the core
// and effect control ask for them. Called once from main, on the main thread, before the service chain starts.
class OVNoticesStartup {
public:
    static void install();
};
