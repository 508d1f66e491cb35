#include "plugins/PolarityFlip/PolarityFlip.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// The largest channel index the ids may name; -1 leaves a channel unassigned.
constexpr float kMaxChannelId = 63;

// A finite sample as it is, anything else as silence. // real-time
inline float finiteOrZero(float x) noexcept {
    return std::fabs(x) <= FLT_MAX ? x : 0.0f;
}

} // namespace

PolarityFlip::PolarityFlip(const au::ComponentDescription& description) : KernelEffectUnit(description) {
    using au::ParameterInfo;
    using au::ParameterUnit;
    // Declared in id order, so that the declaration index is the id. The rear and side pairs start unassigned: a
    // pair (0, 0) would cancel channel 0 in six-channel mode.
    // The gain's range starts at 0, not 1: ambience sends its lowest amount, 0, as the gain (k = 0.3), and values
    // are held to the published range where they enter.
    declareParameter(au::kScopeGlobal,
                     ParameterInfo::make(kParamGain, "Parameter One", 0, kMaximumGain, 1, ParameterUnit::LinearGain));
    declareParameter(au::kScopeGlobal,
                     ParameterInfo::make(kParamMode, "Parameter Two", 0, 1, 0, ParameterUnit::Indexed));
    const struct {
        au::ParameterId id;
        const char* name;
        float initial;
    } channels[] = {
        {kParamLeft, "Left Channel Id", 0},
        {kParamRight, "Right Channel Id", 1},
        {kParamLeftRear, "Left-Rear Channel Id", kUnassigned},
        {kParamRightRear, "Right-Rear Channel Id", kUnassigned},
        {kParamLeftSide, "Left-Side-Surround Channel Id", kUnassigned},
        {kParamRightSide, "Right-Side-Surround Channel Id", kUnassigned},
    };
    for (const auto& c : channels) {
        declareParameter(au::kScopeGlobal, ParameterInfo::make(c.id, c.name, kUnassigned, kMaxChannelId, c.initial,
                                                               ParameterUnit::Indexed));
    }
}

// real-time
bool PolarityFlip::processBufferLists(const float* const* in, uint32_t inChannels, float* const* out,
                                      uint32_t outChannels, uint32_t frames) noexcept {
    const uint32_t channels = std::min(inChannels, outChannels);
    const bool sixChannelMode = static_cast<int>(parameterAt(kParamMode)) == 1 && channels >= 6;
    const int pairs = sixChannelMode ? 3 : 1;
    // A gain that is not a number would silence every pair: the last usable one stays.
    if (const float gain = parameterAt(kParamGain); std::isfinite(gain)) {
        gain_ = std::clamp(gain, 0.0f, kMaximumGain);
    }
    const float k = scaleFor(gain_);
    // Channels written by a pair; every other one is copied through once at the end.
    uint64_t written = 0;
    for (int p = 0; p < pairs; ++p) {
        const int a = static_cast<int>(parameterAt(kParamLeft + 2 * p));
        const int b = static_cast<int>(parameterAt(kParamRight + 2 * p));
        // Unassigned, out of range, the same channel twice (which would only cancel it) or already written: skipped.
        if (a < 0 || b < 0 || a == b || uint32_t(a) >= channels || uint32_t(b) >= channels || a >= 64 || b >= 64 ||
            !in[a] || !in[b] || (written & ((uint64_t{1} << a) | (uint64_t{1} << b)))) {
            continue;
        }
        const float* ia = in[a];
        const float* ib = in[b];
        float* oa = out[a];
        float* ob = out[b];
        // A sample that is not finite counts as silence in the difference, so it cannot reach the other channel of
        // the pair.
        for (uint32_t i = 0; i < frames; ++i) {
            const float difference = finiteOrZero(ia[i]) - finiteOrZero(ib[i]);
            oa[i] = difference * k;
            ob[i] = -difference * k;
        }
        written |= (uint64_t{1} << a) | (uint64_t{1} << b);
    }
    for (uint32_t c = 0; c < outChannels; ++c) {
        if (c < 64 && (written & (uint64_t{1} << c))) {
            continue;
        }
        if (c < inChannels && in[c]) {
            std::memcpy(out[c], in[c], size_t(frames) * sizeof(float));
        } else {
            std::fill_n(out[c], frames, 0.0f);
        }
    }
    return true;
}
