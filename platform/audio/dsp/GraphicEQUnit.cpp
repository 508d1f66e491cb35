/*
 * Runs a graphic equalizer kernel as a processing unit. Parameter ids double as the kernel's band
 * indices, and each block passes the current gains to the kernel, copies the input to the output
 * and equalizes it there.
 */
#include "platform/audio/dsp/GraphicEQUnit.h"

namespace dsp {
namespace {

// Indexed by band, and so by parameter id: entry 17 is 1 kHz.
constexpr const char* kBandNames[GraphicEQKernel::kBands] = {
    "20 Hz",  "25 Hz",   "31.5 Hz",  "40 Hz",   "50 Hz",    "63 Hz",   "80 Hz",    "100 Hz",
    "125 Hz", "160 Hz",  "200 Hz",   "250 Hz",  "315 Hz",   "400 Hz",  "500 Hz",   "630 Hz",
    "800 Hz", "1 kHz",   "1.25 kHz", "1.6 kHz", "2 kHz",    "2.5 kHz", "3.15 kHz", "4 kHz",
    "5 kHz",  "6.3 kHz", "8 kHz",    "10 kHz",  "12.5 kHz", "16 kHz",  "20 kHz"};

} // namespace

GraphicEQUnit::GraphicEQUnit() : ProcessingUnit(kDescription) {
    for (int band = 0; band < GraphicEQKernel::kBands; ++band) {
        declare(static_cast<au::ParameterId>(band), kBandNames[band], GraphicEQKernel::kMinimumGainDb,
                GraphicEQKernel::kMaximumGainDb, 0, au::ParameterUnit::Decibels);
    }
    // The loop in process stops before this id, so its value never reaches kernel_.
    declare(kIgnoredBand, "unused", GraphicEQKernel::kMinimumGainDb, GraphicEQKernel::kMaximumGainDb, 0,
            au::ParameterUnit::Decibels);
}

au::OSStatus GraphicEQUnit::prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t) {
    kernel_.prepare({sampleRate, static_cast<int>(maxFrames), static_cast<int>(inChannels)});
    return au::kNoErr;
}

void GraphicEQUnit::resetUnit() {
    kernel_.reset();
}

void GraphicEQUnit::process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                            uint32_t frames) noexcept { // real-time
    for (int band = 0; band < GraphicEQKernel::kBands; ++band) {
        kernel_.setBandGain(band, value(static_cast<uint32_t>(band)));
    }
    // The kernel works in place on out, so the input has to be there first.
    copyThrough(in, inChannels, out, outChannels, frames);
    kernel_.process(out, static_cast<int>(outChannels), static_cast<int>(frames));
}

} // namespace dsp
