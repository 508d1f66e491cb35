#pragma once

// The units a chain of the player may name, in the component catalogue before the first chain is built: the
// platform's own, the device units, the media units and the product's plug-ins, as the main program has them.
class OrvoPlayerUnits {
public:
    // Idempotent; a plug-in that does not register is logged and its effects load without a unit.
    static void registerAudioUnits();
};
