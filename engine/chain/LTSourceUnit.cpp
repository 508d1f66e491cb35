/*
 * Scales the unit's rendered samples in place by the consultant's preamp factor, from a render
 * notification on its own platform unit. Applying settings and resuming register the notification;
 * pausing, unloading and destruction remove it. notifiedUnit_ remembers where it is registered,
 * and the callback also checks the pause flag for itself.
 */
#include "engine/chain/LTSourceUnit.h"

#include "engine/units/LTQualityConsultant.h"
#include "platform/audio/units/AudioUnit.h"

#include <algorithm>

LTSourceUnit::LTSourceUnit() = default;

LTSourceUnit::LTSourceUnit(const au::ComponentDescription& description) : OrvoEffect(description) {}

LTSourceUnit::~LTSourceUnit() {
    // The callback holds a raw pointer to this object, so the registration must not outlive it.
    removeNotification();
}

au::OSStatus LTSourceUnit::applySettings() {
    setIsPaused(false);
    setEnableDynamicGainReduction(true);
    const au::OSStatus status = OrvoEffect::applySettings();
    // Runs whatever the base returned; the caller still gets the base's status.
    addNotification();
    return status;
}

au::OSStatus LTSourceUnit::unloadSettings() {
    setIsPaused(true);
    removeNotification();
    return au::kNoErr;
}

void LTSourceUnit::pause() {
    setIsPaused(true);
    removeNotification();
}

void LTSourceUnit::resume() {
    setIsPaused(false);
    addNotification();
}

// Returns early when the current unit is already registered, so applySettings() followed by
// resume() leaves one callback. Two would apply a factor of 0.5 twice and give 0.25.
void LTSourceUnit::addNotification() {
    au::AudioUnit* unit = platformUnit(getOutputAudioUnit());
    if (unit == notifiedUnit_) {
        return;
    }
    // A unit we notified before is gone with its node by now; only the current one is ours to register on.
    notifiedUnit_ = nullptr;
    if (unit && unit->addRenderNotify(&LTSourceUnit::renderNotify, this) == au::kNoErr) {
        // Recorded only on success, so the next call tries a failed registration again.
        notifiedUnit_ = unit;
    }
}

void LTSourceUnit::removeNotification() {
    // Compared before it is dereferenced: a unit that has been replaced may no longer exist and is
    // just forgotten.
    if (notifiedUnit_ && notifiedUnit_ == platformUnit(getOutputAudioUnit())) {
        notifiedUnit_->removeRenderNotify(&LTSourceUnit::renderNotify, this);
    }
    notifiedUnit_ = nullptr;
}

// real-time
au::OSStatus LTSourceUnit::renderNotify(void* refCon, uint32_t* flags, const au::TimeStamp*, uint32_t bus,
                                        uint32_t frames, au::BufferList* data) {
    if (data) {
        static_cast<LTSourceUnit*>(refCon)->handleRenderCallback(*data, flags, bus, frames);
    }
    return au::kNoErr;
}

// real-time
void LTSourceUnit::handleRenderCallback(au::BufferList& buffers, uint32_t* actionFlags, uint32_t,
                                        uint32_t numberFrames) noexcept {
    // The notification comes before and after each render, and only afterwards do the buffers hold
    // output to scale.
    if (!(*actionFlags & au::kRenderActionPostRender)) {
        return;
    }
    const LTQualityConsultant* consultant = renderConsultant();
    if (!enableDynamicGainReduction() || isPaused() || handlesPreamp() || !consultant) {
        return;
    }
    const float gain = consultant->preampGainFactor();
    for (au::AudioBuffer& buffer : buffers) {
        if (!buffer.data) {
            continue;
        }
        float* samples = buffer.floats();
        // The smaller count keeps the loop inside the buffer: 512 frames against 256 floats scales
        // 256.
        const uint32_t count = std::min(numberFrames, buffer.floatCount());
        for (uint32_t i = 0; i < count; ++i) {
            samples[i] *= gain;
        }
    }
}

// real-time
uint32_t LTSourceUnit::numberFramesWithAudioBuffers(float**, uint32_t*, float*) noexcept {
    return 0;
}
