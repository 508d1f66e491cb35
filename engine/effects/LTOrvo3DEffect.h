#pragma once

#include "engine/units/OrvoEffect.h"

#include <atomic>
#include <cmath>
#include <cstdint>

// What owners set on any 3D effect without knowing its class: the reduce-bass flag, the full-bass value and the
// quality setting, and a pause that ducks the effect (the onboarding demonstration uses it). Here the setters only
// store; the surround effect converts and forwards them.
class LTOrvo3DEffect : public OrvoEffect {
public:
    using OrvoEffect::OrvoEffect;

    bool reduceBass() const { return reduceBass_.load(std::memory_order_relaxed); }
    virtual void setReduceBass(bool value) { reduceBass_.store(value, std::memory_order_relaxed); }
    float fullBassValue() const { return fullBassValue_.load(std::memory_order_relaxed); }
    // A value that is no number is refused and the previous one kept.
    virtual void setFullBassValue(float value) {
        if (std::isfinite(value)) {
            fullBassValue_.store(value, std::memory_order_relaxed);
        }
    }
    int64_t qualitySetting() const { return qualitySetting_; }
    virtual void setQualitySetting(int64_t value) { qualitySetting_ = value; }
    virtual void setPause(bool /*pause*/) {}
    // The surround effect tells whether capture runs through a process tap; other 3D effects ignore it.
    virtual void setUseTapBasedUnit(bool /*value*/) {}

private:
    // Render code reads the flag and the value, hence atomics.
    std::atomic<bool> reduceBass_{false};
    std::atomic<float> fullBassValue_{0.0f};
    int64_t qualitySetting_ = 0;
};
