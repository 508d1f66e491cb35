#include "platform/audio/dsp/PeakLimiterKernel.h"

#include "platform/foundation/Precondition.h"

#include "platform/audio/dsp/ScopedNoDenormals.h"

#include <algorithm>
#include <cmath>

namespace dsp {

void PeakLimiterKernel::prepare(const ProcessSpec& setup) {
    setup_ = setup;
    const double sampleRate = setup.sampleRate;
    const int channels = setup.channels;

    sampleRate_ = sampleRate;
    channels_ = std::max(channels, 0);
    lookahead_ = std::max(1, static_cast<int>(std::lround(kLookaheadSeconds * sampleRate)));
    ringSize_ = lookahead_ + 1;
    delay_.assign(static_cast<size_t>(ringSize_ * std::max(channels_, 1)), 0.0f);
    needed_.assign(static_cast<size_t>(ringSize_), 1.0);
    held_.assign(static_cast<size_t>(ringSize_), 1.0);
    minQueue_.assign(static_cast<size_t>(ringSize_), 0);
    applyTimes();
    fresh_ = true;
    reset();
}

void PeakLimiterKernel::applyTimes() noexcept {
    const double releaseFrames = std::max(settings_.releaseSeconds, 0.0) * sampleRate_;
    release_ = releaseFrames < 1e-3 ? 0.0 : std::exp(-1.0 / releaseFrames);
    window_ =
        std::clamp(static_cast<int>(std::lround(settings_.attackSeconds * sampleRate_)), 1, std::max(ringSize_, 1));
}

void PeakLimiterKernel::setSettings(const Settings& settings) noexcept { // real-time
    if (settings == settings_) {
        return;
    }
    const bool attackChanged = settings.attackSeconds != settings_.attackSeconds;
    settings_ = settings;
    applyTimes();
    if (attackChanged && ringSize_ > 0) {
        rebuildWindow();
    }
}

// The needed gain of the frame entering the window now is the one written e = D - L + 1 frames ago; the window
// holds the L frames before it. Rebuilding from the rings keeps the gain continuous when the attack changes.
void PeakLimiterKernel::rebuildWindow() noexcept {
    queueHead_ = 0;
    queueCount_ = 0;
    const int delayIn = lookahead_ - window_ + 1;
    for (int age = delayIn + window_ - 1; age >= delayIn; --age) {
        const int index = ((position_ - 1 - age) % ringSize_ + ringSize_) % ringSize_;
        while (queueCount_ > 0) {
            const int back = minQueue_[(queueHead_ + queueCount_ - 1) % ringSize_];
            if (needed_[back] < needed_[index]) {
                break;
            }
            --queueCount_;
        }
        minQueue_[(queueHead_ + queueCount_) % ringSize_] = index;
        ++queueCount_;
    }
    windowSum_ = 0;
    for (int age = 0; age < window_; ++age) {
        windowSum_ += held_[((position_ - 1 - age) % ringSize_ + ringSize_) % ringSize_];
    }
}

void PeakLimiterKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    ORVO_PRECONDITION(numChannels <= setup_.channels && frames <= setup_.maxFrames,
                      "at most the channels and frames the kernel was set up for");
    if (frames <= 0 || ringSize_ == 0) {
        return;
    }
    ScopedNoDenormals noDenormals;
    const int count = std::min(numChannels, channels_);
    const double targetPreGain = std::pow(10.0, settings_.preGainDb / 20.0);
    if (fresh_) {
        preGain_ = targetPreGain;
        fresh_ = false;
    }
    const double preStep = (targetPreGain - preGain_) / frames;
    const int delayIn = lookahead_ - window_ + 1;
    double gain = lastGain_;
    // Ring positions as offsets behind the current slot, stepped without a division per sample.
    const int size = ringSize_;
    auto behind = [size](int slot, int back) { // (slot - back) mod size, for back in [0, size)
        return slot >= back ? slot - back : slot - back + size;
    };
    auto wrap = [size](int index) { return index >= size ? index - size : index; }; // for index < 2 size
    auto modulo = [size](int value) { return (value % size + size) % size; };
    const int enteringBack = modulo(delayIn);
    const int expiringBack = modulo(delayIn + window_);
    const int leavingBack = modulo(window_);
    int slot = modulo(position_);
    if (preStep == 0 && unityFrames_ >= ringSize_ && quietBlock(channels, count, frames)) {
        passDelayed(channels, count, frames, slot, enteringBack);
        return;
    }
    for (int n = 0; n < frames; ++n) {
        preGain_ += preStep;
        // The outgoing frame was written D frames ago: with D + 1 slots, that is the slot after this one.
        const int outSlot = wrap(slot + 1);
        double peak = 0;
        for (int c = 0; c < count; ++c) {
            // The last stage before the device: a NaN or infinity leaves as silence, never as itself.
            const float in = channels[c][n];
            const double x = (std::isfinite(in) ? in : 0.0f) * preGain_;
            peak = std::max(peak, std::abs(x));
            delay_[static_cast<size_t>(slot) * channels_ + c] = static_cast<float>(x);
        }
        needed_[slot] = peak > kCeiling ? kCeiling / peak : 1.0;

        // Sliding minimum over the window of needed gains that entered e frames ago.
        const int entering = behind(slot, enteringBack);
        if (queueCount_ > 0 && minQueue_[queueHead_] == behind(slot, expiringBack)) {
            queueHead_ = wrap(queueHead_ + 1);
            --queueCount_;
        }
        while (queueCount_ > 0 && needed_[minQueue_[wrap(queueHead_ + queueCount_ - 1)]] >= needed_[entering]) {
            --queueCount_;
        }
        minQueue_[wrap(queueHead_ + queueCount_)] = entering;
        ++queueCount_;
        const double windowMin = needed_[minQueue_[queueHead_]];

        // Falls at once, recovers with the release time; then the box average over the window.
        heldSmooth_ = windowMin < heldSmooth_ ? windowMin : windowMin + release_ * (heldSmooth_ - windowMin);
        const int leaving = behind(slot, leavingBack);
        windowSum_ += heldSmooth_ - held_[leaving];
        held_[slot] = heldSmooth_;
        gain = std::min(windowSum_ / window_, needed_[outSlot]);
        unityFrames_ = needed_[slot] == 1.0 && heldSmooth_ == 1.0 ? std::min(unityFrames_ + 1, ringSize_) : 0;

        for (int c = 0; c < count; ++c) {
            const double y = delay_[static_cast<size_t>(outSlot) * channels_ + c] * gain;
            channels[c][n] =
                static_cast<float>(std::clamp(y, -static_cast<double>(kCeiling), static_cast<double>(kCeiling)));
        }
        slot = outSlot;
        ++position_;
        if (position_ >= ringSize_ * 1024) {
            position_ -= ringSize_ * 1024;
        }
    }
    preGain_ = targetPreGain;
    lastGain_ = gain;
    // Keep the running sum exact over long runs.
    windowSum_ = 0;
    for (int age = 0; age < window_; ++age) {
        windowSum_ += held_[((position_ - 1 - age) % ringSize_ + ringSize_) % ringSize_];
    }
}

// real-time
bool PeakLimiterKernel::quietBlock(const float* const* channels, int count, int frames) const noexcept {
    float loudest = 0;
    for (int c = 0; c < count; ++c) {
        const float* x = channels[c];
        for (int n = 0; n < frames; ++n) {
            // A NaN or infinity enters as silence.
            const float v = std::isfinite(x[n]) ? std::abs(x[n]) : 0.0f;
            loudest = v > loudest ? v : loudest;
        }
    }
    return static_cast<double>(loudest) * preGain_ <= kCeiling;
}

// With every frame in the rings needing no reduction and the held gain at exactly one, a block that needs none
// either leaves every gain at one: the loop would only delay the signal, so that is all this does. // real-time
void PeakLimiterKernel::passDelayed(float* const* channels, int count, int frames, int slot,
                                    int enteringBack) noexcept {
    const int size = ringSize_;
    for (int n = 0; n < frames; ++n) {
        const int outSlot = slot + 1 == size ? 0 : slot + 1;
        float* in = delay_.data() + static_cast<size_t>(slot) * channels_;
        const float* out = delay_.data() + static_cast<size_t>(outSlot) * channels_;
        for (int c = 0; c < count; ++c) {
            const float v = channels[c][n];
            in[c] = static_cast<float>((std::isfinite(v) ? v : 0.0f) * preGain_);
            channels[c][n] = out[c];
        }
        slot = outSlot;
    }
    // The sliding minimum of equal gains holds only the frame that entered last.
    const int last = slot - 1 < 0 ? size - 1 : slot - 1;
    queueCount_ = 1;
    minQueue_[queueHead_] = last >= enteringBack ? last - enteringBack : last - enteringBack + size;
    position_ += frames;
    position_ %= ringSize_ * 1024;
    windowSum_ = window_;
    lastGain_ = 1;
    unityFrames_ = ringSize_;
}

void PeakLimiterKernel::reset() noexcept {
    std::fill(delay_.begin(), delay_.end(), 0.0f);
    std::fill(needed_.begin(), needed_.end(), 1.0);
    std::fill(held_.begin(), held_.end(), 1.0);
    position_ = 0;
    heldSmooth_ = 1;
    lastGain_ = 1;
    unityFrames_ = ringSize_;
    rebuildWindow();
}

} // namespace dsp
