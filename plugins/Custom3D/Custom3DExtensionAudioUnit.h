#pragma once

#include "platform/audio/units/ExtensionAudioUnit.h"
#include "plugins/Custom3D/BufferedInputBus.h"
#include "plugins/Custom3D/OVEqualizerDSP.h"

#include <memory>
#include <vector>

// The custom 3D unit: an equalizer-shaped parameter set (a band count, and per band a gain, a bandwidth and a
// centre frequency, for sixteen bands) over a fixed stage per channel that attenuates by 0.1. It renders in place in
// its input bus's own buffer. Nothing registers it; a host does, under its description ('aufx'/'OV3D'/'LTPL').
class Custom3DExtensionAudioUnit : public au::ExtensionAudioUnit {
public:
    static constexpr au::ComponentDescription kDescription{au::kTypeEffect, 0x4f563344 /* 'OV3D' */,
                                                           0x4c54504c /* 'LTPL' */, 0, 0};
    static constexpr uint32_t kParameterBands = 16;
    static constexpr uint64_t kBandCountAddress = 0;
    static constexpr uint64_t kGainAddress = 1000;
    static constexpr uint64_t kFrequencyAddress = 2000;
    static constexpr uint64_t kBandwidthAddress = 3000;

    explicit Custom3DExtensionAudioUnit(const au::ComponentDescription& description = kDescription);
    ~Custom3DExtensionAudioUnit() override;

    au::OSStatus renderBlock(uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t frames, uint32_t outputBus,
                             au::BufferList* out, const PullInputBlock* pullInput) noexcept override;

    uint32_t channelCount() const { return channelCount_; }
    uint32_t numberOfBands() const { return numberOfBands_; }
    uint32_t sampleRate() const { return sampleRate_; }
    // numberOfBands values each: the tree's value at 1000 + i, 2000 + i or 3000 + i, 0 where it has none.
    std::vector<float> gainList() const;
    std::vector<float> centralFrequency() const;
    std::vector<float> bandwidthList() const;
    // The stage of a channel while render resources are allocated, else null.
    const OVEqualizerDSP* equalizerProcessorAtIndex(uint32_t index) const;

protected:
    au::OSStatus allocateRenderResources() override;
    void deallocateRenderResources() override;

private:
    void ov_createParameters();
    void ov_constructEQProcessors();
    void ov_cleanUpEQProcessors();
    std::vector<float> valuesFrom(uint64_t firstAddress) const;

    uint32_t channelCount_ = 2;
    uint32_t numberOfBands_ = 16;
    uint32_t sampleRate_ = 44100;
    std::shared_ptr<au::UnitBus> outputBus_;
    BufferedInputBus inputBus_;
    std::unique_ptr<std::vector<std::unique_ptr<OVEqualizerDSP>>> processors_;
};
