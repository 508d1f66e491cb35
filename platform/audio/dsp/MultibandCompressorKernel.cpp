#include "platform/audio/dsp/MultibandCompressorKernel.h"

#include "platform/foundation/Precondition.h"

#include "platform/audio/dsp/FastMath.h"
#include "platform/audio/dsp/ScopedNoDenormals.h"

#include <algorithm>
#include <cmath>

namespace dsp {
namespace {

// Crossovers move at most this fast, in steps of kGlideFrames: a filter blended linearly between two far-apart
// designs passes through responses that are neither, and the bands stop summing flat.
constexpr double kGlideOctavesPerSecond = 40;
constexpr int kGlideFrames = 32;

// Out of order, two bands would pass the same region and their different compression gains would undo the
// cancellation that makes the sum flat. The middle crossover stands; the outer ones stop at it.
std::array<double, 3> ordered(std::array<double, 3> x) {
    for (double& f : x) {
        f = std::isfinite(f) ? std::max(f, 1.0) : 1000.0;
    }
    x[0] = std::min(x[0], x[1]);
    x[2] = std::max(x[2], x[1]);
    return x;
}

constexpr double kButterworthQ = 0.70710678118654752;
constexpr double kFloorDb = -120.0;
constexpr int kSections = 5;

double levelDb(double level) {
    return level > 1e-6 ? fastLinearToDb(level) : kFloorDb;
}

} // namespace

void MultibandCompressorKernel::prepare(const ProcessSpec& setup) {
    setup_ = setup;
    const double sampleRate = setup.sampleRate;
    const int channels = setup.channels;
    const int maxFrames = setup.maxFrames;

    sampleRate_ = sampleRate;
    channels_ = channels;
    maxFrames_ = std::max(maxFrames, 1);
    for (auto& f : filters_) {
        f.prepare(kSections, channels, maxFrames_);
    }
    for (auto& d : detectors_) {
        d.prepare(sampleRate);
        d.setTimes(target_.attackSeconds, target_.releaseSeconds);
    }
    bandSignal_.assign(static_cast<size_t>(kBands * channels * maxFrames_), 0.0f);
    peak_.assign(static_cast<size_t>(maxFrames_), 0.0f);
    gain_.assign(static_cast<size_t>(maxFrames_), 0.0);
    pointers_.assign(static_cast<size_t>(kBands * channels), nullptr);
    for (int b = 0; b < kBands; ++b) {
        for (int c = 0; c < channels; ++c) {
            pointers_[b * channels + c] = bandSignal_.data() + (static_cast<size_t>(b) * channels + c) * maxFrames_;
        }
    }
    crossovers_ = ordered(target_.crossovers);
    updateFilters();
    for (auto& f : filters_) {
        f.snapToTargets();
    }
    current_ = target_;
    fresh_ = true;
}

// One glide step towards the ordered target crossovers, for a piece of `frames` frames. // real-time
void MultibandCompressorKernel::glideCrossovers(int frames) noexcept {
    const std::array<double, 3> goal = ordered(target_.crossovers);
    const double most = std::exp2(kGlideOctavesPerSecond * frames / sampleRate_);
    for (int k = 0; k < 3; ++k) {
        crossovers_[k] = std::clamp(goal[k], crossovers_[k] / most, crossovers_[k] * most);
    }
    crossovers_ = ordered(crossovers_);
    updateFilters();
}

// Band 1 = LP2 LP2 LP1 LP1 AP3, band 2 = LP2 LP2 HP1 HP1 AP3, band 3 = HP2 HP2 LP3 LP3 AP1,
// band 4 = HP2 HP2 HP3 HP3 AP1 (two Butterworth sections make one Linkwitz-Riley filter).
void MultibandCompressorKernel::updateFilters() noexcept {
    const double fs = sampleRate_;
    const auto& x = crossovers_;
    const auto lp = [&](int i) { return BiquadCoefficients::lowPass(fs, x[i], kButterworthQ); };
    const auto hp = [&](int i) { return BiquadCoefficients::highPass(fs, x[i], kButterworthQ); };
    const auto ap = [&](int i) { return BiquadCoefficients::allPass(fs, x[i], kButterworthQ); };
    const std::array<std::array<BiquadCoefficients, kSections>, kBands> sections{{
        {lp(1), lp(1), lp(0), lp(0), ap(2)},
        {lp(1), lp(1), hp(0), hp(0), ap(2)},
        {hp(1), hp(1), lp(2), lp(2), ap(0)},
        {hp(1), hp(1), hp(2), hp(2), ap(0)},
    }};
    for (int b = 0; b < kBands; ++b) {
        for (int s = 0; s < kSections; ++s) {
            filters_[b].setCoefficients(s, sections[b][s]);
        }
    }
}

void MultibandCompressorKernel::setSettings(const Settings& settings) noexcept { // real-time
    if (settings == target_) {
        return;
    }
    target_ = settings;
    for (auto& d : detectors_) {
        d.setTimes(settings.attackSeconds, settings.releaseSeconds);
    }
}

void MultibandCompressorKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    ORVO_PRECONDITION(numChannels <= setup_.channels && frames <= setup_.maxFrames,
                      "at most the channels and frames the kernel was set up for");
    if (frames <= 0) {
        return;
    }
    ScopedNoDenormals noDenormals;
    if (fresh_) {
        crossovers_ = ordered(target_.crossovers);
        updateFilters();
        for (auto& f : filters_) {
            f.snapToTargets();
        }
        current_ = target_;
        fresh_ = false;
    }
    const int count = std::min(numChannels, channels_);
    for (int offset = 0, length = 0; offset < frames; offset += length) {
        length = std::min(maxFrames_, frames - offset);
        if (crossovers_ != ordered(target_.crossovers)) {
            length = std::min(length, kGlideFrames);
            glideCrossovers(length);
        }
        const double step = 1.0 / length;
        const double t0 = static_cast<double>(offset) / frames;
        const double t1 = static_cast<double>(offset + length) / frames;
        auto lerp = [](double a, double b, double t) { return a + t * (b - a); };
        const double preFrom = fastDbToLinear(lerp(current_.preGainDb, target_.preGainDb, t0));
        const double preTo = fastDbToLinear(lerp(current_.preGainDb, target_.preGainDb, t1));
        for (int b = 0; b < kBands; ++b) {
            float* const* band = pointers_.data() + b * channels_;
            for (int c = 0; c < count; ++c) {
                const float* in = channels[c] + offset;
                float* out = band[c];
                if (preFrom == 1.0 && preTo == 1.0) {
                    std::copy(in, in + length, out);
                    continue;
                }
                for (int n = 0; n < length; ++n) {
                    out[n] = static_cast<float>(in[n] * (preFrom + (n + 1) * step * (preTo - preFrom)));
                }
            }
            filters_[b].process(band, count, length);
        }
        for (int c = 0; c < count; ++c) {
            std::fill(channels[c] + offset, channels[c] + offset + length, 0.0f);
        }
        const bool gliding = !(current_ == target_);
        for (int b = 0; b < kBands; ++b) {
            float* const* band = pointers_.data() + b * channels_;
            // The linked level: the loudest channel of the band at each frame.
            float* peak = peak_.data();
            std::fill(peak, peak + length, 0.0f);
            for (int c = 0; c < count; ++c) {
                const float* x = band[c];
                for (int n = 0; n < length; ++n) {
                    peak[n] = std::max(peak[n], std::abs(x[n]));
                }
            }
            DynamicsCurve curve;
            curve.expansionRatio = 1;
            curve.thresholdDb = target_.thresholdsDb[b];
            curve.headroomDb = target_.headroomsDb[b];
            double makeUp = target_.bandGainsDb[b] + target_.postGainDb;
            double makeUpGain = fastDbToLinear(makeUp);
            const double thresholdLevel = fastDbToLinear(std::max(curve.thresholdDb, current_.thresholdsDb[b]));
            double gainDb = 0;
            double* gain = gain_.data();
            for (int n = 0; n < length; ++n) {
                if (gliding) {
                    const double t = lerp(t0, t1, (n + 1) * step);
                    curve.thresholdDb = lerp(current_.thresholdsDb[b], target_.thresholdsDb[b], t);
                    curve.headroomDb = lerp(current_.headroomsDb[b], target_.headroomsDb[b], t);
                    makeUp = lerp(current_.bandGainsDb[b] + current_.postGainDb,
                                  target_.bandGainsDb[b] + target_.postGainDb, t);
                    makeUpGain = fastDbToLinear(makeUp);
                }
                const double level = detectors_[b].next(peak[n]);
                // Below the threshold the curve is flat: only the make-up gain applies.
                if (level <= thresholdLevel) {
                    gainDb = 0;
                    gain[n] = makeUpGain;
                } else {
                    gainDb = curve.gainDb(levelDb(level));
                    gain[n] = fastDbToLinear(gainDb + makeUp);
                }
            }
            for (int c = 0; c < count; ++c) {
                const float* x = band[c];
                float* out = channels[c] + offset;
                for (int n = 0; n < length; ++n) {
                    out[n] += static_cast<float>(x[n] * gain[n]);
                }
            }
            detectors_[b].flushTiny();
            compressionDb_[b] = gainDb;
        }
    }
    current_ = target_;
}

void MultibandCompressorKernel::reset() noexcept {
    for (auto& f : filters_) {
        f.reset();
    }
    for (auto& d : detectors_) {
        d.reset();
    }
    fresh_ = true;
}

} // namespace dsp
