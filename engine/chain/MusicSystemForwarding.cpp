/*
 * Keeps no state: each call tests the caller's chain pointer and either hands on to the chain or
 * ends there. Calls that carry a completion share fail() for that ending; with a chain, the
 * completion is moved into it and answering becomes the chain's task.
 */
#include "engine/chain/MusicSystemForwarding.h"

#include <utility>

namespace {

// Invoking an empty std::function throws, so the test lets callers pass no completion.
void fail(const MusicSystemForwarding::Completion& completion) {
    if (completion) {
        completion(false);
    }
}

} // namespace

void MusicSystemForwarding::muteAllEffects(const std::shared_ptr<LTDefaultAudioSystem>& system) {
    if (system) {
        system->muteAllEffects();
    }
}

void MusicSystemForwarding::unMuteAllEffects(const std::shared_ptr<LTDefaultAudioSystem>& system) {
    if (system) {
        system->unmuteAllEffects();
    }
}

void MusicSystemForwarding::muteEffect(const std::shared_ptr<LTDefaultAudioSystem>& system,
                                       const std::shared_ptr<OrvoEffect>& effect) {
    // Only the chain is checked; the effect is handed on as it comes, null included.
    if (system) {
        system->muteEffect(effect);
    }
}

void MusicSystemForwarding::unMuteEffect(const std::shared_ptr<LTDefaultAudioSystem>& system,
                                         const std::shared_ptr<OrvoEffect>& effect) {
    if (system) {
        system->unmuteEffect(effect);
    }
}

void MusicSystemForwarding::reloadEffects(const std::shared_ptr<LTDefaultAudioSystem>& system) {
    if (system) {
        // No completion is passed, so a caller that needs the result must use
        // reloadEffectsWithCompletion().
        system->reloadSystemWithCompletion();
    }
}

void MusicSystemForwarding::reloadEffectsWithCompletion(const std::shared_ptr<LTDefaultAudioSystem>& system,
                                                        Completion completion) {
    if (!system) {
        fail(completion);
        return;
    }
    system->reloadSystemWithCompletion(std::move(completion));
}

void MusicSystemForwarding::updateEffectStates(const std::shared_ptr<LTDefaultAudioSystem>& system,
                                               const LTEffectStateBatch& batch, Completion completion) {
    if (!system) {
        // The batch is dropped, not kept for a later chain, and the completion runs before this
        // call returns.
        fail(completion);
        return;
    }
    system->updateEffectStates(batch, std::move(completion));
}

void MusicSystemForwarding::updateSurroundMode(const std::shared_ptr<LTDefaultAudioSystem>& system, uint64_t mode,
                                               Completion completion) {
    if (!system) {
        fail(completion);
        return;
    }
    // Folds the mode to two values: 1 stays 1, while 0, 2 or 7 reach the chain as 0.
    system->updateSurroundMode(mode == 1 ? 1 : 0, std::move(completion));
}
