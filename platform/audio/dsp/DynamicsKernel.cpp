#include "platform/audio/dsp/DynamicsKernel.h"

#include "platform/foundation/Precondition.h"

#include "platform/audio/dsp/FastMath.h"
#include "platform/audio/dsp/ScopedNoDenormals.h"

#include <algorithm>
#include <cmath>

namespace dsp {
namespace {

constexpr double kFloorDb = -120.0;

double levelDb(double level) {
    return level > 1e-6 ? fastLinearToDb(level) : kFloorDb;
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
    // kControlFrames, the gain moving linearly between those points.
    for (int start = 0; start < frames; start += kControlFrames) {
        const int length = std::min(kControlFrames, frames - start);
        for (int n = start; n < start + length; ++n) {
            double peak = 0;
            for (int c = 0; c < count; ++c) {
                peak = std::max(peak, static_cast<double>(std::abs(channels[c][n])));
            }
            detector_.next(peak);
        }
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
        for (int c = 0; c < count; ++c) {
            float* x = channels[c] + start;
            for (int n = 0; n < length; ++n) {
                x[n] = static_cast<float>(x[n] * (from + slope * (n + 1)));
            }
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
