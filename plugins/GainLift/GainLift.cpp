/*
 * Declares the unit's three parameters, makes its kernels and keeps the sample rate. Each kernel
 * holds a reference to the unit and reads its values through it, so the unit must outlive them.
 */
#include "plugins/GainLift/GainLift.h"

#include "plugins/GainLift/GainLiftKernel.h"

GainLift::GainLift(const au::ComponentDescription& description) : KernelEffectUnit(description) {
    // Declared in id order, so that the declaration index is the id.
    declareParameter(au::kScopeGlobal,
                     au::ParameterInfo::make(kParamGain, "Parameter One", 1, 10, 1, au::ParameterUnit::LinearGain));
    declareParameter(au::kScopeGlobal,
                     au::ParameterInfo::make(kParamStrength, "Parameter Two", 0, 1, 1, au::ParameterUnit::LinearGain));
    declareParameter(au::kScopeGlobal,
                     au::ParameterInfo::make(kParamLimiterOn, "Parameter Three", 0, 1, 0, au::ParameterUnit::Boolean));
}

std::unique_ptr<au::EffectKernel> GainLift::newKernel(uint32_t) {
    return std::make_unique<GainLiftKernel>(*this);
}

au::OSStatus GainLift::prepareUnit(double sampleRate, uint32_t, uint32_t) {
    // A rate of zero or below, or NaN, leaves the former one, since the kernels divide by it.
    if (sampleRate > 0) {
        sampleRate_ = sampleRate;
    }
    return au::kNoErr;
}
