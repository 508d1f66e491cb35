#include "platform/audio/dsp/DynamicsKernel.h"

#include "platform/foundation/Precondition.h"

#include "platform/audio/dsp/FastMath.h"
#include "platform/audio/dsp/ScopedNoDenormals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp {
namespace {

constexpr double kFloorDb = -120.0;

double levelDb(double level) {
    return level > 1e-6 ? fastLinearToDb(level) : kFloorDb;
}

typedef float Floats __attribute__((vector_size(16)));
typedef double Doubles __attribute__((vector_size(32)));

typedef int Ints __attribute__((vector_size(16)));

// peak[n] = the larger of peak[n] and |x[n]|, four frames per step where it can. A NaN never wins (as with
// std::max, which keeps its first argument when the other is unordered).
void raisePeak(float* peak, const float* x, int length) noexcept {
    int n = 0;
    for (; n + 4 <= length; n += 4) {
        Floats p, v;
        std::memcpy(&p, peak + n, sizeof p);
        std::memcpy(&v, x + n, sizeof v);
        v = (Floats)((Ints)v & 0x7fffffff);
        p = p < v ? v : p;
        std::memcpy(peak + n, &p, sizeof p);
    }
    for (; n < length; ++n) {
        const float v = std::abs(x[n]);
        peak[n] = peak[n] < v ? v : peak[n];
    }
}

// x[n] = float(x[n] * ramp[n]), four frames per step where it can: the same products, rounded the same way.
void applyRamp(float* x, const double* ramp, int length) noexcept {
    int n = 0;
    for (; n + 4 <= length; n += 4) {
        Floats v;
        Doubles g;
        std::memcpy(&v, x + n, sizeof v);
        std::memcpy(&g, ramp + n, sizeof g);
        const Floats y = __builtin_convertvector(__builtin_convertvector(v, Doubles) * g, Floats);
        std::memcpy(x + n, &y, sizeof y);
    }
    for (; n < length; ++n) {
        x[n] = static_cast<float>(x[n] * ramp[n]);
    }
}

} // namespace

void DynamicsKernel::prepare(const ProcessSpec& setup) {
    setup_ = setup;
    const double sampleRate = setup.sampleRate;
    const int channels = setup.channels;

    channels_ = channels;
    detector_.prepare(sampleRate);
    detector_.setTimes(target_.attackSeconds, target_.releaseSeconds);
    current_ = target_;
    fresh_ = true;
}

void DynamicsKernel::setSettings(const Settings& settings) noexcept { // real-time
    if (settings == target_) {
        return;
    }
    target_ = settings;
    detector_.setTimes(settings.attackSeconds, settings.releaseSeconds);
}

void DynamicsKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    ORVO_PRECONDITION(numChannels <= setup_.channels && frames <= setup_.maxFrames,
                      "at most the channels and frames the kernel was set up for");
    if (frames <= 0) {
        return;
    }
    ScopedNoDenormals noDenormals;
    bool fresh = fresh_;
    if (fresh_) {
        current_ = target_;
        fresh_ = false;
    }
    const int count = std::min(numChannels, channels_);
    const double step = 1.0 / frames;
    DynamicsCurve curve;
    double gainDb = compressionDb_;
    // The detector runs on every sample; the curve (a logarithm and two powers) only at the end of each stretch of
    // kControlFrames, the gain moving linearly between those points. Each stretch goes channel by channel rather
    // than frame by frame, so that the loudest-channel and gain loops run several frames per instruction.
    float peak[kControlFrames];
    double ramp[kControlFrames];
    for (int start = 0; start < frames; start += kControlFrames) {
        const int length = std::min(kControlFrames, frames - start);
        std::fill(peak, peak + length, 0.0f);
        for (int c = 0; c < count; ++c) {
            raisePeak(peak, channels[c] + start, length);
        }
        detector_.run(peak, length);
        const double t = (start + length) * step;
        curve.thresholdDb = current_.thresholdDb + t * (target_.thresholdDb - current_.thresholdDb);
        curve.headroomDb = current_.headroomDb + t * (target_.headroomDb - current_.headroomDb);
        curve.expansionRatio = current_.expansionRatio + t * (target_.expansionRatio - current_.expansionRatio);
        curve.expansionThresholdDb =
            current_.expansionThresholdDb + t * (target_.expansionThresholdDb - current_.expansionThresholdDb);
        const double overall = current_.overallGainDb + t * (target_.overallGainDb - current_.overallGainDb);
        gainDb = curve.gainDb(levelDb(detector_.level()));
        const double gain = fastDbToLinear(gainDb + overall);
        if (fresh) {
            gain_ = gain; // nothing to glide from
            fresh = false;
        }
        const double from = gain_, slope = (gain - from) / length;
        for (int n = 0; n < length; ++n) {
            ramp[n] = from + slope * (n + 1);
        }
        for (int c = 0; c < count; ++c) {
            applyRamp(channels[c] + start, ramp, length);
        }
        gain_ = gain;
    }
    current_ = target_;
    detector_.flushTiny();
    inputDb_ = levelDb(detector_.level());
    compressionDb_ = gainDb;
    outputDb_ = std::max(inputDb_ + gainDb + target_.overallGainDb, kFloorDb);
}

void DynamicsKernel::reset() noexcept {
    detector_.reset();
    fresh_ = true;
}

} // namespace dsp
