#include "platform/audio/dsp/FeedbackDelayNetwork.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {
namespace {

// Line lengths relative to the mean: spread over [-0.5, 0.5] with mutually unrelated ratios, so echoes of
// different lines never line up.
constexpr double kSpread[] = {-0.5, 0.43, -0.29, 0.17, -0.07, 0.31, -0.41, 0.5, -0.19, 0.05, 0.23, -0.37};
// Diffuser lengths as fractions of the mean line length.
constexpr double kDiffuserShare[] = {0.153, 0.097, 0.061};
constexpr int kDiffusers = 3;
constexpr double kQuietLevel = 1e-9; // -180 dB
// Far above any signal, far below overflow: a line value beyond it means something non-finite got in.
constexpr float kRunawayLevel = 1e18f;
// Corner of the in-loop DC blocker: below anything a room reflects.
constexpr double kDcCornerHz = 5.0;

unsigned ringSizeFor(double frames) {
    unsigned size = 1;
    while (size < frames) {
        size <<= 1;
    }
    return size;
}

// Sign of the Hadamard row `row` at column `column`.
float hadamard(unsigned row, unsigned column) {
    return (__builtin_popcount(row & column) & 1) ? -1.0f : 1.0f;
}

} // namespace

void FeedbackDelayNetwork::prepare(double sampleRate, int lines, double maxSizeSeconds) {
    sampleRate_ = sampleRate;
    const double longest = maxSizeSeconds * 1.5 * sampleRate + kMaximumModulationSeconds * sampleRate + 4;
    const unsigned size = ringSizeFor(longest);
    mask_ = size - 1;
    count_ = std::clamp(lines, 1, kMaximumLines);
    lines_ = LineState{};
    buffers_.assign(static_cast<size_t>(size) * count_, 0.0f);
    const double pi = std::numbers::pi;
    for (int i = 0; i < count_; ++i) {
        const double phase = 2 * pi * static_cast<double>(i) / count_;
        lines_.modCos[i] = static_cast<float>(std::cos(phase));
        lines_.modSin[i] = static_cast<float>(std::sin(phase));
    }
    dcCoefficient_ = static_cast<float>(1.0 - std::exp(-2 * pi * kDcCornerHz / sampleRate));
    const unsigned diffuserSize = ringSizeFor(maxSizeSeconds * kDiffuserShare[0] * sampleRate + 2);
    diffuserMask_ = diffuserSize - 1;
    diffusers_.assign(kDiffusers, Diffuser{});
    for (auto& d : diffusers_) {
        d.buffer.assign(diffuserSize * static_cast<size_t>(count_), 0.0f);
    }
    write_ = 0;
    fresh_ = true;
    computeTargets();
    clear();
}

void FeedbackDelayNetwork::setShape(const Shape& shape) noexcept { // real-time
    if (shape == shape_) {
        return;
    }
    shape_ = shape;
    computeTargets();
}

void FeedbackDelayNetwork::restart(const Shape& shape) noexcept { // real-time
    shape_ = shape;
    computeTargets();
    clear();
    fresh_ = true;
}

void FeedbackDelayNetwork::computeTargets() noexcept {
    const double size = std::max(shape_.sizeSeconds, 1e-4);
    const double range = std::clamp(shape_.delayRange, 0.0, 1.0);
    const double density = std::clamp(shape_.density, 0.0, 1.0);
    // Energy kept per pass of a mean-length line; the per-line gain follows its length so that every line decays
    // at the same rate.
    const double passGain = 0.4 + 0.55 * density;
    const double maxLength = static_cast<double>(mask_) - kMaximumModulationSeconds * sampleRate_ - 2;
    for (int i = 0; i < count_; ++i) {
        const double spread = kSpread[static_cast<size_t>(i) % (sizeof(kSpread) / sizeof(kSpread[0]))];
        const double target = std::clamp(size * (1 + range * spread) * sampleRate_, 2.0, maxLength);
        lines_.target[i] = static_cast<float>(target);
        lines_.targetGain[i] = static_cast<float>(std::pow(passGain, target / (size * sampleRate_)));
    }
    targetDamping_ = (1.0 - std::clamp(shape_.brightness, 0.1, 1.0)) * 0.85;
    targetDiffusion_ = 0.3 + 0.4 * density;
    // Keeps the wet level near the input's whatever the decay: the energy of a tail grows as 1 / (1 - g^2).
    const double lineCount = count_;
    targetOutputScale_ = std::sqrt((1 - passGain * passGain) / lineCount) * (1.0 + 0.1 * lineCount);
    for (size_t k = 0; k < diffusers_.size(); ++k) {
        diffusers_[k].length =
            std::clamp(static_cast<int>(size * kDiffuserShare[k] * sampleRate_), 1, static_cast<int>(diffuserMask_));
    }
}

double FeedbackDelayNetwork::decaySecondsFor(double sizeSeconds, double density) {
    const double passGain = 0.4 + 0.55 * std::clamp(density, 0.0, 1.0);
    return 3.0 * std::max(sizeSeconds, 1e-4) / -std::log10(passGain);
}

void FeedbackDelayNetwork::clear() noexcept {
    std::fill(buffers_.begin(), buffers_.end(), 0.0f);
    std::fill(std::begin(lines_.damped), std::end(lines_.damped), 0.0f);
    std::fill(std::begin(lines_.dc), std::end(lines_.dc), 0.0f);
    for (auto& d : diffusers_) {
        std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
    }
    quietFrames_ = 0;
    silent_ = true;
}

void FeedbackDelayNetwork::process(const float* const* in, int inChannels, float* const* out, int outChannels,
                                   int frames, double gainFrom, double gainTo) noexcept { // real-time
    // With the line count fixed at compile time the loops across the lines become whole vector operations.
    switch (count_) {
    case 4:
        run<4>(in, inChannels, out, outChannels, frames, gainFrom, gainTo);
        break;
    case 8:
        run<8>(in, inChannels, out, outChannels, frames, gainFrom, gainTo);
        break;
    default:
        run<0>(in, inChannels, out, outChannels, frames, gainFrom, gainTo);
        break;
    }
}

template <int Lines>
void FeedbackDelayNetwork::run(const float* const* in, int inChannels, float* const* out, int outChannels, int frames,
                               double gainFrom, double gainTo) noexcept { // real-time
    if (frames <= 0 || inChannels <= 0) {
        return;
    }
    LineState& L = lines_;
    const int count = Lines > 0 ? Lines : count_;
    if (fresh_) {
        std::copy(std::begin(L.target), std::end(L.target), std::begin(L.length));
        std::copy(std::begin(L.targetGain), std::end(L.targetGain), std::begin(L.gain));
        damping_ = targetDamping_;
        diffusion_ = targetDiffusion_;
        outputScale_ = targetOutputScale_;
        fresh_ = false;
    }
    float inputPeak = 0;
    for (int c = 0; c < inChannels; ++c) {
        for (int n = 0; n < frames; ++n) {
            inputPeak = std::max(inputPeak, std::abs(in[c][n]));
        }
    }
    if (silent_ && !(inputPeak > 0)) {
        return; // nothing in, nothing stored: nothing out
    }
    silent_ = false;

    const double step = 1.0 / frames;
    const float depth =
        static_cast<float>(std::clamp(shape_.modulationDepth, 0.0, 1.0) * kMaximumModulationSeconds * sampleRate_);
    const double rotation = 2 * std::numbers::pi * std::max(shape_.modulationRate, 0.0) / sampleRate_;
    const double rotCos = std::cos(rotation), rotSin = std::sin(rotation);
    const double dampStep = (targetDamping_ - damping_) * step;
    const double diffStep = (targetDiffusion_ - diffusion_) * step;
    const double scaleStep = (targetOutputScale_ - outputScale_) * step;
    const double gainStep = (gainTo - gainFrom) * step;
    float lengthStep[kMaximumLines] = {};
    float gainPassStep[kMaximumLines] = {};
    for (int i = 0; i < count; ++i) {
        lengthStep[i] = static_cast<float>((L.target[i] - L.length[i]) * step);
        gainPassStep[i] = static_cast<float>((L.targetGain[i] - L.gain[i]) * step);
    }
    // Inputs: G = min(C, N) groups (channel g, or the mean of the channels g, g + N, ...), each diffused; line i
    // takes group i mod G. The signs of the lines that share a group are chosen so that the stereo output rows (1
    // and 2) add them to zero: row 4 does that for eight lines and more, row 3 for four lines of one group, and
    // equal signs for four lines of two groups (where only channels fed alike cancel). The direct path then
    // carries no DC, and the loop's DC blocker keeps any from building up.
    const int groups = std::min(inChannels, count);
    float feedSign[kMaximumLines];
    for (int i = 0; i < count; ++i) {
        const auto line = static_cast<unsigned>(i);
        feedSign[i] = count >= 8 ? hadamard(4, line) : groups == 1 ? hadamard(3, line) : 1.0f;
    }
    // Outputs: channel c hears the lines through row c + 1 of a Hadamard pattern, so channels are decorrelated.
    constexpr int kSignedOutputs = 8;
    float outSign[kSignedOutputs][kMaximumLines];
    for (int c = 0; c < std::min(outChannels, kSignedOutputs); ++c) {
        for (int i = 0; i < count; ++i) {
            outSign[c][i] =
                hadamard(static_cast<unsigned>(c % (count - 1 > 0 ? count - 1 : 1) + 1), static_cast<unsigned>(i));
        }
    }
    const float householder = 2.0f / static_cast<float>(count);
    const float dcCoefficient = dcCoefficient_;
    const unsigned mask = mask_;
    const unsigned ringSize = mask_ + 1;
    float* const buffers = buffers_.data();
    bool runaway = false;
    float blockPeak = 0;
    float feed[kMaximumLines];
    float outputs[kMaximumLines];
    float fed[kMaximumLines];
    for (int n = 0; n < frames; ++n) {
        damping_ += dampStep;
        diffusion_ += diffStep;
        outputScale_ += scaleStep;
        const double wetGain = (gainFrom + gainStep * (n + 1)) * outputScale_;
        for (int g = 0; g < groups; ++g) {
            double x = 0;
            int shared = 0;
            for (int c = g; c < inChannels; c += count) {
                x += in[c][n];
                ++shared;
            }
            x /= shared;
            for (int k = 0; k < kDiffusers; ++k) {
                Diffuser& d = diffusers_[k];
                float* ring = d.buffer.data() + static_cast<size_t>(g) * (diffuserMask_ + 1);
                const double delayed = ring[(write_ - static_cast<unsigned>(d.length)) & diffuserMask_];
                const double v = x + diffusion_ * delayed;
                ring[write_ & diffuserMask_] = static_cast<float>(v);
                x = delayed - diffusion_ * v;
            }
            feed[g] = static_cast<float>(x);
        }
        for (int i = count; i-- > 0;) {
            feed[i] = feedSign[i] * feed[i % groups];
        }
        const double lfoNext = phaseCos_ * rotCos - phaseSin_ * rotSin;
        phaseSin_ = phaseSin_ * rotCos + phaseCos_ * rotSin;
        phaseCos_ = lfoNext;
        const auto lfoSin = static_cast<float>(phaseSin_), lfoCos = static_cast<float>(phaseCos_);
        const auto damping = static_cast<float>(damping_);

        // Reads: the arithmetic runs across the lines; the two loads per line are the only scalar part.
        float whole[kMaximumLines], fraction[kMaximumLines];
        for (int i = 0; i < count; ++i) {
            L.length[i] += lengthStep[i];
            L.gain[i] += gainPassStep[i];
            const float offset = L.length[i] + depth * (lfoSin * L.modCos[i] + lfoCos * L.modSin[i]);
            // floor without a library call: truncate, then step down for negative fractions.
            const auto truncated = static_cast<float>(static_cast<int>(offset));
            whole[i] = truncated - (offset < truncated ? 1.0f : 0.0f);
            fraction[i] = offset - whole[i];
        }
        for (int i = 0; i < count; ++i) {
            const float* ring = buffers + static_cast<size_t>(i) * ringSize;
            const unsigned index = write_ - static_cast<unsigned>(whole[i]);
            const float a = ring[index & mask];
            const float b = ring[(index - 1) & mask];
            outputs[i] = a + fraction[i] * (b - a);
        }
        float sum = 0;
        for (int i = 0; i < count; ++i) {
            L.damped[i] = outputs[i] + damping * (L.damped[i] - outputs[i]);
            L.dc[i] += dcCoefficient * (L.damped[i] - L.dc[i]);
            fed[i] = L.damped[i] - L.dc[i];
            sum += fed[i];
        }
        const float reflected = householder * sum;
        for (int i = 0; i < count; ++i) {
            const float v = feed[i] + L.gain[i] * (fed[i] - reflected);
            buffers[static_cast<size_t>(i) * ringSize + (write_ & mask)] = v;
            // NaN fails every comparison, so it counts as a runaway too.
            runaway |= !(std::abs(v) <= kRunawayLevel);
            blockPeak = std::max(blockPeak, std::abs(v));
        }
        for (int c = 0; c < outChannels; ++c) {
            const float* sign = outSign[c % kSignedOutputs];
            float y = 0;
            for (int i = 0; i < count; ++i) {
                y += sign[i] * outputs[i];
            }
            out[c][n] += static_cast<float>(y * wetGain);
        }
        ++write_;
    }
    for (int i = 0; i < count; ++i) {
        L.length[i] = L.target[i];
        L.gain[i] = L.targetGain[i];
        if (!(std::abs(L.damped[i]) >= kQuietLevel)) {
            L.damped[i] = 0;
        }
        // The DC estimate only clears far below the quiet level: clearing it takes a step out of the loop's
        // feedback, which would ring on at the level of the step.
        if (!(std::abs(L.dc[i]) >= 1e-15f)) {
            L.dc[i] = 0;
        }
    }
    damping_ = targetDamping_;
    diffusion_ = targetDiffusion_;
    outputScale_ = targetOutputScale_;
    const double norm = std::sqrt(phaseCos_ * phaseCos_ + phaseSin_ * phaseSin_);
    phaseCos_ /= norm;
    phaseSin_ /= norm;
    // Once everything stored has stayed inaudible for a whole ring, clear it: the tail ends in exact zeros and
    // the section sleeps until input returns.
    if (runaway) {
        clear(); // a non-finite value must not circulate forever
    } else if (blockPeak < kQuietLevel && inputPeak < kQuietLevel) {
        quietFrames_ += frames;
        if (quietFrames_ > static_cast<double>(mask_ + 1 + diffuserMask_ + 1)) {
            clear();
        }
    } else {
        quietFrames_ = 0;
    }
}

} // namespace dsp
