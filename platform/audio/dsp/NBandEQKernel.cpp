/*
 * Turns band settings into second-order sections and runs them in series over the audio, followed
 * by a ramped global gain. The setters store a setting and update the target of the section
 * concerned; process then moves from the current state to those targets. A flag raised by prepare
 * and reset makes the next non-empty block start at the targets instead of gliding to them. Call
 * prepare first, because it sizes the band list and the cascade that the setters index.
 */
#include "platform/audio/dsp/NBandEQKernel.h"

#include "platform/foundation/Precondition.h"

#include <algorithm>
#include <cmath>

namespace dsp {
namespace {

constexpr double kButterworthQ = 0.70710678118654752;

} // namespace

BiquadCoefficients NBandEQKernel::design(const Band& band, double sampleRate) {
    // Bypass is tested first, so the other fields of a bypassed band have no effect on its
    // section.
    if (band.bypass) {
        return BiquadCoefficients::identity();
    }
    const double f = band.frequency;
    const double q = BiquadCoefficients::qForBandwidth(band.bandwidthOctaves);
    switch (band.type) {
    case FilterType::Parametric:
        return BiquadCoefficients::peaking(sampleRate, f, band.gainDb, band.bandwidthOctaves);
    case FilterType::ButterworthLowPass:
        return BiquadCoefficients::lowPass(sampleRate, f, kButterworthQ);
    case FilterType::ButterworthHighPass:
        return BiquadCoefficients::highPass(sampleRate, f, kButterworthQ);
    case FilterType::ResonantLowPass:
        return BiquadCoefficients::lowPass(sampleRate, f, q);
    case FilterType::ResonantHighPass:
        return BiquadCoefficients::highPass(sampleRate, f, q);
    case FilterType::BandPass:
    case FilterType::BandStop: {
        // Same bandwidth correction as the parametric band, so the -3 dB points sit at the requested octaves.
        const double qDigital = BiquadCoefficients::qForBandwidthAt(sampleRate, f, band.bandwidthOctaves);
        return band.type == FilterType::BandPass ? BiquadCoefficients::bandPass(sampleRate, f, qDigital)
                                                 : BiquadCoefficients::bandStop(sampleRate, f, qDigital);
    }
    case FilterType::LowShelf:
        return BiquadCoefficients::lowShelf(sampleRate, f, band.gainDb, kButterworthQ);
    case FilterType::HighShelf:
        return BiquadCoefficients::highShelf(sampleRate, f, band.gainDb, kButterworthQ);
    case FilterType::ResonantLowShelf:
        return BiquadCoefficients::lowShelf(sampleRate, f, band.gainDb, q);
    case FilterType::ResonantHighShelf:
        return BiquadCoefficients::highShelf(sampleRate, f, band.gainDb, q);
    }
    // Reached when the type holds a number outside the enumeration; such a band passes the signal
    // unchanged.
    return BiquadCoefficients::identity();
}

void NBandEQKernel::prepare(const ProcessSpec& setup, int maxBands) {
    setup_ = setup;
    const double sampleRate = setup.sampleRate;
    const int channels = setup.channels;

    sampleRate_ = sampleRate;
    const int count = std::max(maxBands, 1);
    // Preparing again with the same maximum keeps the band settings; a different maximum puts all
    // bands back to their bypassed defaults.
    if (static_cast<int>(bands_.size()) != count) {
        bands_.assign(static_cast<size_t>(count), Band{});
    }
    // A count of 0, as before the first prepare, becomes all bands. Otherwise the count is kept
    // but cut to the new maximum: 10 bands in use with a maximum of 8 gives 8.
    bandCount_ = std::min(bandCount_ == 0 ? count : bandCount_, count);
    cascade_.prepare(count, channels);
    // All sections are designed again, since their coefficients depend on the sample rate, which
    // may have changed.
    for (int i = 0; i < count; ++i) {
        updateSection(i);
    }
    cascade_.snapToTargets();
    gain_ = targetGain_;
    fresh_ = true;
}

void NBandEQKernel::updateSection(int index) noexcept {
    const bool active = index < bandCount_;
    cascade_.setCoefficients(index, active ? design(bands_[index], sampleRate_) : BiquadCoefficients::identity());
}

void NBandEQKernel::setBandCount(int count) noexcept { // real-time
    const int clamped = std::clamp(count, 0, maxBands());
    if (clamped == bandCount_) {
        return;
    }
    // Just the bands between the old and the new count change state: going from 3 to 5, or from 5
    // to 3, updates bands 3 and 4. The new count must be stored before the loop because
    // updateSection compares against it.
    const int from = std::min(clamped, bandCount_);
    const int to = std::max(clamped, bandCount_);
    bandCount_ = clamped;
    for (int i = from; i < to; ++i) {
        updateSection(i);
    }
}

void NBandEQKernel::setBand(int index, const Band& band) noexcept { // real-time
    // An unchanged band returns early, so a caller may pass its settings for every block without
    // paying for a new design.
    if (index < 0 || index >= maxBands() || bands_[index] == band) {
        return;
    }
    bands_[index] = band;
    updateSection(index);
}

void NBandEQKernel::setGlobalGain(double gainDb) noexcept { // real-time
    targetGain_ = std::pow(10.0, gainDb / 20.0);
}

void NBandEQKernel::process(float* const* channels, int numChannels, int frames) noexcept { // real-time
    ORVO_PRECONDITION(numChannels <= setup_.channels && frames <= setup_.maxFrames,
                      "at most the channels and frames the kernel was set up for");
    // An empty block leaves here before the division by frames below, and before the fresh flag is
    // used up.
    if (frames <= 0) {
        return;
    }
    if (fresh_) {
        cascade_.snapToTargets();
        gain_ = targetGain_;
        fresh_ = false;
    }
    cascade_.process(channels, numChannels, frames);
    const int count = std::min(numChannels, cascade_.channels());
    // With the gain settled at unity the samples are left untouched, so flat settings can give
    // bit-exact output.
    if (gain_ == targetGain_ && gain_ == 1.0) {
        return;
    }
    // Going from 1.0 to 0.5 over 500 frames gives a step of -0.001, and the last sample gets 0.5.
    // Each channel restarts from gain_, so they share one ramp.
    const double step = (targetGain_ - gain_) / frames;
    for (int ch = 0; ch < count; ++ch) {
        float* x = channels[ch];
        double g = gain_;
        for (int n = 0; n < frames; ++n) {
            g += step;
            x[n] = static_cast<float>(x[n] * g);
        }
    }
    // Stored from the target, not from the running sum, so rounding cannot keep the equality test
    // above from holding.
    gain_ = targetGain_;
}

void NBandEQKernel::reset() noexcept {
    cascade_.reset();
    fresh_ = true;
}

} // namespace dsp
