#pragma once

#include "platform/foundation/ValueFwd.h"

#include <cstdint>
#include <string>

// The phone's requests, one call per decoded request (codes 20 to 40), made by OVMacPacketInterpreter on the main
// thread after it checked every value's type. Values reach here as the phone sent them, unclamped; the receiver
// keeps them in range. Every call is optional (the defaults do nothing).
class OVMacPacketInterpreterDelegate {
public:
    virtual ~OVMacPacketInterpreterDelegate() = default;

    // 20 "EquivalizerActive"
    virtual void changeEqualizerStateTo(bool /*active*/) {}
    // 21 "OrvoActive"
    virtual void changeOrvoVolumeStateTo(bool /*active*/) {}
    // 22 "NumberOfEqualizerBands"
    virtual void changeNumberOfEqualizerBandsTo(int64_t /*bands*/) {}
    // 23 "ActivePreset": a preset-information dictionary (a missing key gives an empty dictionary)
    virtual void changeEqualizerActivePresetTo(const fnd::Value& /*presetInfo*/) {}
    // 24 "CurrentOrvoVolume" while the phone drags
    virtual void changeOrvoVolumeTo(float /*volume*/) {}
    // 37 "CurrentOrvoVolume" when the drag ended
    virtual void orvoVolumeChangeEndedTo(float /*volume*/) {}
    // 25 "CurrentMacVolume" while the phone drags
    virtual void changeMacVolumeTo(float /*volume*/) {}
    // 38
    virtual void changeMacVolumeDidEnd() {}
    // 26 to 31
    virtual void togglePlayer() {}
    virtual void playNextTrack() {}
    virtual void playPreviousTrack() {}
    virtual void fastForward() {}
    virtual void rewind() {}
    virtual void rateChangeDidEnded() {}
    // 32 "ActivePlayer": a player's bundle identifier
    virtual void changeActivePlayerTo(const std::string& /*playerIdentifier*/) {}
    // 33
    virtual void displayOrvoWindow() {}
    // 34 "AudioEffectState", "AudioEffectIdentifier" (the remote effect name)
    virtual void changeAudioEffectStateTo(bool /*state*/, const std::string& /*effectName*/) {}
    // 35 "AudioEffectParamValue", "AudioEffectIdentifier", "AudioEffectParameterId"
    virtual void changeAudioEffectValueTo(float /*value*/, const std::string& /*effectName*/,
                                          const std::string& /*parameterId*/) {}
    // 36 "MacVolumeMuteState": true mute, false (or missing) unmute
    virtual void mute() {}
    virtual void unmute() {}
    // 39 "eedbackDisplayState"
    virtual void changeFeedbackDisplayStateTo(bool /*state*/) {}
    // 40 "OrvoPowerState"
    virtual void changeOrvoPowerStateTo(bool /*state*/) {}
};
