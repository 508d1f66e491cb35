#pragma once

// What an equalizer view model's owner should read again, in the order the owners switch on them.
enum class OVEqualizerVMEvent {
    eqStateChangeEvent,    // the equalizer was switched on or off
    eqPresetChangeEvent,   // another preset was applied
    eqAdvanceStateChange,  // the 31-band mode was switched
    eqDefaultPresetReset,  // a built-in preset got its first gains back
    eqDeviceProfileChange, // the equalizer reloaded its gains for another output
};
