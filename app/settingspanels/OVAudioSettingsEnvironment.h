#pragma once

#include "app/devices/OVDeviceAccessState.h"

#include <functional>

class LTVolumeLeveller;

// What the audio and balance settings panels read from the audio side that a settings page cannot make for itself:
// the system-wide player's volume leveller, the director's soft-rendering answer and whether system-wide
// enhancement can run. Every empty entry reads the program's own (the director, its system player and the device
// manager); tests put their own in and reset() at the end. Main thread only.
struct OVAudioSettingsEnvironment {
    // The leveller of the system-wide player; null while there is no player or it has no leveller.
    std::function<LTVolumeLeveller*()> volumeLeveller;
    // Whether the director renders in software (the capture device then carries the balance).
    std::function<bool()> softRendering;
    // The device manager's isSystemwideEnabled.
    std::function<OVDeviceAccessState()> accessState;

    static OVAudioSettingsEnvironment& current();
    static void reset();

    // The entries, or the program's own where an entry is empty.
    LTVolumeLeveller* leveller() const;
    bool isSoftRendering() const;
    OVDeviceAccessState systemwideAccess() const;
};
