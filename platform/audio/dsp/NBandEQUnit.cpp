/*
 * Connects the parameters and two band properties of the equalizer unit to its kernel. The
 * constructor declares one global gain and then five parameters per band in a fixed order; process
 * relies on that order to find a band's values by index. The band count is shared between the
 * property calls and the render thread as an atomic, while the maximum is fixed once the unit is
 * initialized because prepare sizes the kernel with it.
 */
#include "platform/audio/dsp/NBandEQUnit.h"

#include <cstring>
#include <string>

namespace dsp {

NBandEQUnit::NBandEQUnit() : ProcessingUnit(kDescription) {
    globalGainIndex_ = declare(kParamGlobalGain, "global gain", -96, 24, 0, au::ParameterUnit::Decibels);
    // Parameters exist for all 32 possible bands whatever the current maximum, so changing that
    // property does not alter the parameter list.
    for (uint32_t k = 0; k < kBandLimit; ++k) {
        const std::string band = " " + std::to_string(k);
        // Bypass comes first and the next four follow at offsets 1 to 4. process reads them by
        // these offsets, so a declaration added or moved here needs the same change there.
        const uint32_t first = declare(kParamBypassBand + k, "bypass band" + band, 0, 1, 1, au::ParameterUnit::Boolean);
        if (k == 0) {
            firstBandIndex_ = first;
        }
        declare(kParamFilterType + k, "filter type" + band, 0, NBandEQKernel::kFilterTypeCount - 1, 0,
                au::ParameterUnit::Indexed);
        declare(kParamFrequency + k, "frequency" + band, 20, 24000, 1000, au::ParameterUnit::Hertz);
        declare(kParamGain + k, "gain" + band, -96, 24, 0, au::ParameterUnit::Decibels);
        declare(kParamBandwidth + k, "bandwidth" + band, 0.05f, 5.0f, 0.5f, au::ParameterUnit::Octaves);
    }
}

au::OSStatus NBandEQUnit::prepare(double sampleRate, uint32_t maxFrames, uint32_t inChannels, uint32_t) {
    kernel_.prepare({sampleRate, static_cast<int>(maxFrames), static_cast<int>(inChannels)},
                    static_cast<int>(maxBands_));
    return au::kNoErr;
}

void NBandEQUnit::resetUnit() {
    kernel_.reset();
}

void NBandEQUnit::process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                          uint32_t frames) noexcept { // real-time
    kernel_.setGlobalGain(value(globalGainIndex_));
    // Relaxed order is enough, since the number stands alone and no other data is published
    // through it.
    const int count = static_cast<int>(std::min(bandCount_.load(std::memory_order_relaxed), maxBands_));
    kernel_.setBandCount(count);
    for (int k = 0; k < count; ++k) {
        // Values are read by declaration index, not by parameter id. If band 0 starts at index 1,
        // band 3 starts at 16, with its filter type at 17 and its bandwidth at 20.
        const uint32_t base = firstBandIndex_ + 5 * static_cast<uint32_t>(k);
        NBandEQKernel::Band band;
        band.bypass = value(base) >= 0.5f;
        // The conversion drops any fraction, so 7.9 selects type 7, the low shelf.
        band.type = static_cast<NBandEQKernel::FilterType>(static_cast<int>(value(base + 1)));
        band.frequency = value(base + 2);
        band.gainDb = value(base + 3);
        band.bandwidthOctaves = value(base + 4);
        kernel_.setBand(k, band);
    }
    // The kernel filters in place, so the input is copied to the output first.
    copyThrough(in, inChannels, out, outChannels, frames);
    kernel_.process(out, static_cast<int>(outChannels), static_cast<int>(frames));
}

au::OSStatus NBandEQUnit::ownPropertyInfo(au::PropertyId id, au::Scope scope, au::Element, uint32_t& size,
                                          bool& writable) {
    if (id != kPropertyNumberOfBands && id != kPropertyMaxNumberOfBands) {
        return au::kErrInvalidProperty;
    }
    if (scope != au::kScopeGlobal) {
        return au::kErrInvalidScope;
    }
    size = sizeof(uint32_t);
    writable = true;
    return au::kNoErr;
}

au::OSStatus NBandEQUnit::ownGetProperty(au::PropertyId id, au::Scope scope, au::Element, void* data, uint32_t& size) {
    if (id != kPropertyNumberOfBands && id != kPropertyMaxNumberOfBands) {
        return au::kErrInvalidProperty;
    }
    if (scope != au::kScopeGlobal) {
        return au::kErrInvalidScope;
    }
    // Reading accepts a larger buffer and reports the four bytes written through size; writing
    // demands exactly four.
    if (size < sizeof(uint32_t)) {
        return au::kErrInvalidPropertyValue;
    }
    const uint32_t v = id == kPropertyNumberOfBands ? bandCount_.load() : maxBands_;
    std::memcpy(data, &v, sizeof v);
    size = sizeof v;
    return au::kNoErr;
}

// The band count may change while the unit renders (it is an atomic the render thread reads); the maximum sizes
// the kernel and so takes effect at the next initialization.
au::OSStatus NBandEQUnit::ownSetProperty(au::PropertyId id, au::Scope scope, au::Element, const void* data,
                                         uint32_t size) {
    if (id != kPropertyNumberOfBands && id != kPropertyMaxNumberOfBands) {
        return au::kErrInvalidProperty;
    }
    if (scope != au::kScopeGlobal) {
        return au::kErrInvalidScope;
    }
    if (size != sizeof(uint32_t)) {
        return au::kErrInvalidPropertyValue;
    }
    uint32_t v = 0;
    std::memcpy(&v, data, sizeof v);
    if (id == kPropertyNumberOfBands) {
        // Zero is accepted and leaves just the global gain at work. The count is checked against
        // the current maximum, so a host wanting more bands must raise the maximum first.
        if (v > maxBands_) {
            return au::kErrInvalidPropertyValue;
        }
        bandCount_.store(v);
        return au::kNoErr;
    }
    if (v < 1 || v > kBandLimit) {
        return au::kErrInvalidPropertyValue;
    }
    // Tested after the range, so an out-of-range maximum is reported as an invalid value even on
    // an initialized unit.
    if (isInitialized()) {
        return au::kErrInitialized;
    }
    maxBands_ = v;
    // Keeps the count within the maximum: with 16 bands in use, a new maximum of 3 also lowers the
    // count to 3.
    if (bandCount_.load() > v) {
        bandCount_.store(v);
    }
    return au::kNoErr;
}

} // namespace dsp
