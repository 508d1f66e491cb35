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

unsigned ringSizeFor(double frames) {
    unsigned size = 1;
    while (size < frames) {
        size <<= 1;
    }
    return size;
}

} // namespace

void FeedbackDelayNetwork::prepare(double sampleRate, int lines, double maxSizeSeconds) {
    sampleRate_ = sampleRate;
    const double longest = maxSizeSeconds * 1.5 * sampleRate + kMaximumModulationSeconds * sampleRate + 4;
    const unsigned size = ringSizeFor(longest);
    mask_ = size - 1;
    lines_.assign(static_cast<size_t>(std::max(lines, 1)), Line{});
    const double pi = std::numbers::pi;
    for (size_t i = 0; i < lines_.size(); ++i) {
        lines_[i].buffer.assign(size, 0.0f);
        const double phase = 2 * pi * static_cast<double>(i) / static_cast<double>(lines_.size());
        lines_[i].modCos = std::cos(phase);
        lines_[i].modSin = std::sin(phase);
    }
    const unsigned diffuserSize = ringSizeFor(maxSizeSeconds * kDiffuserShare[0] * sampleRate + 2);
    diffuserMask_ = diffuserSize - 1;
    diffusers_.assign(kDiffusers, Diffuser{});
    for (auto& d : diffusers_) {
        d.buffer.assign(diffuserSize * lines_.size(), 0.0f);
    }
    mono_.assign(lines_.size(), 0.0f);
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

void FeedbackDelayNetwork::computeTargets() noexcept {
    const double size = std::max(shape_.sizeSeconds, 1e-4);
    const double range = std::clamp(shape_.delayRange, 0.0, 1.0);
    const double density = std::clamp(shape_.density, 0.0, 1.0);
    // Energy kept per pass of a mean-length line; the per-line gain follows its length so that every line decays
    // at the same rate.
    const double passGain = 0.4 + 0.55 * density;
    const double maxLength = static_cast<double>(mask_) - kMaximumModulationSeconds * sampleRate_ - 2;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        const double spread = kSpread[i % (sizeof(kSpread) / sizeof(kSpread[0]))];
        line.target = std::clamp(size * (1 + range * spread) * sampleRate_, 2.0, maxLength);
        line.targetGain = std::pow(passGain, line.target / (size * sampleRate_));
    }
    targetDamping_ = (1.0 - std::clamp(shape_.brightness, 0.1, 1.0)) * 0.85;
    targetDiffusion_ = 0.3 + 0.4 * density;
    // Keeps the wet level near the input's whatever the decay: the energy of a tail grows as 1 / (1 - g^2).
    const double lineCount = static_cast<double>(lines_.size());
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
    for (auto& line : lines_) {
        std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
        line.damped = 0;
    }
    for (auto& d : diffusers_) {
        std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
    }
    quietFrames_ = 0;
    silent_ = true;
}

void FeedbackDelayNetwork::process(const float* const* in, int inChannels, float* const* out, int outChannels,
                                   int frames, double gainFrom, double gainTo) noexcept { // real-time
    if (frames <= 0 || inChannels <= 0) {
        return;
    }
    if (fresh_) {
        for (auto& line : lines_) {
            line.length = line.target;
            line.gain = line.targetGain;
        }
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

    const int count = static_cast<int>(lines_.size());
    const double step = 1.0 / frames;
    const double depth = std::clamp(shape_.modulationDepth, 0.0, 1.0) * kMaximumModulationSeconds * sampleRate_;
    const double rotation = 2 * std::numbers::pi * std::max(shape_.modulationRate, 0.0) / sampleRate_;
    const double rotCos = std::cos(rotation), rotSin = std::sin(rotation);
    const double dampStep = (targetDamping_ - damping_) * step;
    const double diffStep = (targetDiffusion_ - diffusion_) * step;
    const double scaleStep = (targetOutputScale_ - outputScale_) * step;
    const double gainStep = (gainTo - gainFrom) * step;
    double lengthStep[16];
    double gainPassStep[16];
    for (int i = 0; i < count && i < 16; ++i) {
        lengthStep[i] = (lines_[i].target - lines_[i].length) * step;
        gainPassStep[i] = (lines_[i].targetGain - lines_[i].gain) * step;
    }
    const double householder = 2.0 / count;
    double blockPeak = 0;
    double outputs[16];
    double feed[16];
    for (int n = 0; n < frames; ++n) {
        damping_ += dampStep;
        diffusion_ += diffStep;
        outputScale_ += scaleStep;
        const double wetGain = (gainFrom + gainStep * (n + 1)) * outputScale_;
        // Inputs: G = min(C, N) groups (channel g, or the mean of the channels g, g + N, ...), each diffused; line i
        // takes group i mod G, with alternating signs where several lines share a group.
        const int groups = std::min(inChannels, count);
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
            feed[g] = x;
        }
        for (int i = groups; i < count; ++i) {
            feed[i] = ((i / groups) & 1) ? -feed[i % groups] : feed[i % groups];
        }
        const double lfoNext = phaseCos_ * rotCos - phaseSin_ * rotSin;
        phaseSin_ = phaseSin_ * rotCos + phaseCos_ * rotSin;
        phaseCos_ = lfoNext;
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            Line& line = lines_[i];
            line.length += lengthStep[i];
            line.gain += gainPassStep[i];
            const double offset = line.length + depth * (phaseSin_ * line.modCos + phaseCos_ * line.modSin);
            const double whole = std::floor(offset);
            const double fraction = offset - whole;
            const unsigned index = write_ - static_cast<unsigned>(whole);
            const double a = line.buffer[index & mask_];
            const double b = line.buffer[(index - 1) & mask_];
            const double y = a + fraction * (b - a);
            outputs[i] = y;
            line.damped = y + damping_ * (line.damped - y);
            sum += line.damped;
        }
        const double reflected = householder * sum;
        for (int i = 0; i < count; ++i) {
            Line& line = lines_[i];
            const double v = feed[i] + line.gain * (line.damped - reflected);
            line.buffer[write_ & mask_] = static_cast<float>(v);
            blockPeak = std::max(blockPeak, std::abs(v));
        }
        // Outputs: channel c hears the lines through row c + 1 of a Hadamard pattern, so channels are decorrelated.
        for (int c = 0; c < outChannels; ++c) {
            const unsigned row = static_cast<unsigned>(c % (count - 1) + 1);
            double y = 0;
            for (int i = 0; i < count; ++i) {
                y += (__builtin_popcount(row & static_cast<unsigned>(i)) & 1) ? -outputs[i] : outputs[i];
            }
            out[c][n] += static_cast<float>(y * wetGain);
        }
        ++write_;
    }
    for (int i = 0; i < count; ++i) {
        lines_[i].length = lines_[i].target;
        lines_[i].gain = lines_[i].targetGain;
        if (!(std::abs(lines_[i].damped) >= kQuietLevel)) {
            lines_[i].damped = 0;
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
    if (!std::isfinite(blockPeak)) {
        clear(); // a non-finite input must not circulate forever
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
