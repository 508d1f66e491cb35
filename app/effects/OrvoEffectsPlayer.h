#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <map>
#include <string>

class OVAudioFilter;

// How the audio system drives a player's engine effects without knowing whether the system-wide player or the
// music player is active.
class OrvoEffectsPlayer {
public:
    // One effect's new state for updateEffectStates.
    struct EffectState {
        OVAudioFilter* effect = nullptr;
        bool state = false;
    };

    virtual ~OrvoEffectsPlayer() = default;

    virtual void muteAllEffects() = 0;
    virtual void muteEffect(OVAudioFilter& effect) = 0;
    virtual void unMuteEffect(OVAudioFilter& effect) = 0;
    virtual void reloadEffects() = 0;
    virtual void reloadEffectsWithCompletion(std::function<void(bool)> completion) = 0;
    virtual void setSoftRendering(bool on) = 0;
    virtual void setRequiresDistortionControl(bool on) = 0;
    virtual void updateEffectStates(const std::map<std::string, EffectState>& states,
                                    std::function<void()> completion) = 0;
};
