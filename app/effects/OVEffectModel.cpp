/*
 * Looks the effect up again on every query and keeps no pointer to it; the null checks
 * short-circuit to false before anything is dereferenced.
 */
#include "app/effects/OVEffectModel.h"

#include "app/effects/OVAudioFilter.h"
#include "app/effects/OrvoAudioSystem.h"

bool OVEffectModel::isEnabled() const {
    auto* effect = audioSystem_ ? audioSystem_->audioEffectFor(effectIdentifier_) : nullptr;
    return effect && effect->isEnabled();
}

bool OVEffectModel::supported() const {
    auto* effect = audioSystem_ ? audioSystem_->audioEffectFor(effectIdentifier_) : nullptr;
    return effect && effect->isSupported();
}
