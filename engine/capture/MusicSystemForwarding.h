#pragma once

#include "engine/chain/LTDefaultAudioSystem.h"

#include <cstdint>
#include <functional>
#include <memory>

class LTMusicSystem;
class OrvoEffect;

// What a player passes on to its music system unchanged, shared by the players that own one. One rule for
// completions: without a music system (before preparation, after stop) a completion is called at once with false,
// so an owner waiting on it never waits for ever.
class MusicSystemForwarding {
public:
    using Completion = std::function<void(bool success)>;

    static void muteAllEffects(const std::shared_ptr<LTMusicSystem>& system);
    static void unMuteAllEffects(const std::shared_ptr<LTMusicSystem>& system);
    static void muteEffect(const std::shared_ptr<LTMusicSystem>& system, const std::shared_ptr<OrvoEffect>& effect);
    static void unMuteEffect(const std::shared_ptr<LTMusicSystem>& system, const std::shared_ptr<OrvoEffect>& effect);
    static void reloadEffects(const std::shared_ptr<LTMusicSystem>& system);
    static void reloadEffectsWithCompletion(const std::shared_ptr<LTMusicSystem>& system, Completion completion);
    static void updateEffectStates(const std::shared_ptr<LTMusicSystem>& system, const LTEffectStateBatch& batch,
                                   Completion completion);
    // Mode 1 is the surround mode; every other value is stereo.
    static void updateSurroundMode(const std::shared_ptr<LTMusicSystem>& system, uint64_t mode, Completion completion);
};
