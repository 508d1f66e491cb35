#pragma once

#include "engine/chain/LTDefaultAudioSystem.h"

#include <cstdint>
#include <functional>
#include <memory>

class OrvoEffect;

// What a player passes on to its chain unchanged, shared by the players that own one. Without a chain (before
// preparation, after stop) nothing is passed on and a completion is called at once with false, the rule of
// OrvoPlayerBase.
class MusicSystemForwarding {
public:
    using Completion = std::function<void(bool success)>;

    static void muteAllEffects(const std::shared_ptr<LTDefaultAudioSystem>& system);
    static void unMuteAllEffects(const std::shared_ptr<LTDefaultAudioSystem>& system);
    static void muteEffect(const std::shared_ptr<LTDefaultAudioSystem>& system,
                           const std::shared_ptr<OrvoEffect>& effect);
    static void unMuteEffect(const std::shared_ptr<LTDefaultAudioSystem>& system,
                             const std::shared_ptr<OrvoEffect>& effect);
    static void reloadEffects(const std::shared_ptr<LTDefaultAudioSystem>& system);
    static void reloadEffectsWithCompletion(const std::shared_ptr<LTDefaultAudioSystem>& system, Completion completion);
    static void updateEffectStates(const std::shared_ptr<LTDefaultAudioSystem>& system, const LTEffectStateBatch& batch,
                                   Completion completion);
    // Mode 1 is the surround mode; every other value is stereo.
    static void updateSurroundMode(const std::shared_ptr<LTDefaultAudioSystem>& system, uint64_t mode,
                                   Completion completion);
};
