#pragma once

#include "platform/audio/units/KernelEffectUnit.h"

#include <memory>

// The difference signal behind ambience: for each chosen channel pair (a, b) it writes k·(a − b) to a and k·(b − a)
// to b, k = (gain + 1) × 0.3, which removes what the pair has in common and keeps the rest with opposite polarity.
// Stereo mode treats the front pair only; six-channel mode on six or more channels also the rear and side pairs.
// Channels of no processed pair (centre, low frequency, pairs left unassigned) pass unchanged.
class PolarityFlip : public au::KernelEffectUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, 0x6c746f32 /* 'lto2' */,
                                                           0x6c746f76 /* 'ltov' */, 0, 0};
    static constexpr uint32_t kVersion = 0x10000;
    static constexpr au::ParameterId kParamGain = 0;
    static constexpr au::ParameterId kParamMode = 1;
    static constexpr au::ParameterId kParamLeft = 2;
    static constexpr au::ParameterId kParamRight = 3;
    static constexpr au::ParameterId kParamLeftRear = 4;
    static constexpr au::ParameterId kParamRightRear = 5;
    static constexpr au::ParameterId kParamLeftSide = 6;
    static constexpr au::ParameterId kParamRightSide = 7;
    // A channel id that names no channel.
    static constexpr float kUnassigned = -1.0f;
    static constexpr float kMaximumGain = 5.0f;

    explicit PolarityFlip(const au::ComponentDescription& description = kDescription);

    // k for a gain. // real-time
    static float scaleFor(float gain) noexcept { return static_cast<float>((double(gain) + 1.0) * 0.3); }

protected:
    std::unique_ptr<au::EffectKernel> newKernel(uint32_t) override { return nullptr; }
    bool processBufferLists(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                            uint32_t frames) noexcept override;

private:
    float gain_ = 1.0f; // the last usable gain, touched by the render thread only
};
