/*
 * Declares the equalizer's parameters in a fixed order and, for each render call, copies their
 * current values into an N-band kernel that filters the audio. Setting a parameter therefore needs
 * no call to the kernel: the next process call picks it up. The kernel must have been prepared
 * before process runs.
 */
#include "engine/effects/OVCustomEQUnit.h"

#include "engine/units/LTAudioComponentDescription.h"
#include "platform/audio/units/Component.h"

#include <mutex>
#include <string>

OVCustomEQUnit::OVCustomEQUnit() : ProcessingUnit(LTAudioComponentDescription::getCustomEqualizerDescription()) {
    // All 31 bands are declared below whatever the count is, so a band above the count can be set
    // before it is switched in.
    bandCountIndex_ = declare(kParamBandCount, "band count", 1, kMaximumBands, 16, au::ParameterUnit::Indexed);
    for (uint32_t k = 0; k < kMaximumBands; ++k) {
        const std::string band = " " + std::to_string(k);
        // process reads these five by their offset from the bypass, 0 to 4, so their order here
        // must match the reads there.
        const uint32_t first = declare(kParamBypassBand + k, "bypass band" + band, 0, 1, 1, au::ParameterUnit::Boolean);
        if (k == 0) {
            firstBandIndex_ = first;
        }
        declare(kParamFilterType + k, "filter type" + band, 0, dsp::NBandEQKernel::kFilterTypeCount - 1, 0,
                au::ParameterUnit::Indexed);
        declare(kParamFrequency + k, "frequency" + band, 20, 24000, 1000, au::ParameterUnit::Hertz);
        declare(kParamGain + k, "gain" + band, -96, 24, 0, au::ParameterUnit::Decibels);
        declare(kParamBandwidth + k, "bandwidth" + band, 0.05f, 5.0f, 0.5f, au::ParameterUnit::Octaves);
    }
}

void OVCustomEQUnit::registerOnce() {
    // The catalogue adds an entry per registration, so a second one would only shadow the first.
    static std::once_flag once;
    std::call_once(once, [] {
        au::Component::registerClass(
            LTAudioComponentDescription::getCustomEqualizerDescription(), kRegistrationName, kVersion,
            [](const au::ComponentDescription&) { return std::unique_ptr<au::AudioUnit>(new OVCustomEQUnit()); });
    });
}

au::OSStatus OVCustomEQUnit::prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t) {
    // Sized for the largest band count, since process may change the count from one call to the
    // next.
    kernel_.prepare({sampleRate, static_cast<int>(maxFrames), static_cast<int>(inChannels)},
                    static_cast<int>(kMaximumBands));
    return au::kNoErr;
}

void OVCustomEQUnit::resetUnit() {
    kernel_.reset();
}

// real-time
void OVCustomEQUnit::process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                             uint32_t frames) noexcept {
    // Bands from the count upwards are not handed to the kernel; their parameters keep their
    // values.
    const int count = static_cast<int>(value(bandCountIndex_));
    kernel_.setBandCount(count);
    for (int k = 0; k < count; ++k) {
        // Band 2, for example, starts at firstBandIndex_ + 10, and its gain is at firstBandIndex_
        // + 13.
        const uint32_t base = firstBandIndex_ + 5 * static_cast<uint32_t>(k);
        dsp::NBandEQKernel::Band band;
        // Parameters are floats, so a boolean counts as on from 0.5 upwards.
        band.bypass = value(base) >= 0.5f;
        band.type = static_cast<dsp::NBandEQKernel::FilterType>(static_cast<int>(value(base + 1)));
        band.frequency = value(base + 2);
        band.gainDb = value(base + 3);
        band.bandwidthOctaves = value(base + 4);
        kernel_.setBand(k, band);
    }
    // The kernel filters the output buffers in place, so the input has to be copied there first.
    copyThrough(in, inChannels, out, outChannels, frames);
    kernel_.process(out, static_cast<int>(outChannels), static_cast<int>(frames));
}
