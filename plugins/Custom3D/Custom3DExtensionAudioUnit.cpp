/*
 * Builds an audio unit whose parameter tree feeds one equalizer stage per channel. The constructor
 * creates the tree and the two buses. Allocation takes over the stream format, sizes the input
 * buffer and builds the stages from the tree's current values. A render pulls the upstream into
 * that buffer, points the output at it and runs the stages over it in place. Gain changes reach
 * existing stages through the tree's observer, and deallocation drops the stages together with the
 * buffer.
 */
#include "plugins/Custom3D/Custom3DExtensionAudioUnit.h"

#include "plugins/Custom3D/Custom3DParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

Custom3DExtensionAudioUnit::Custom3DExtensionAudioUnit(const au::ComponentDescription& description)
    : ExtensionAudioUnit(description, au::StreamDescription::float32(44100, 2)) {
    const au::StreamDescription format = au::StreamDescription::float32(44100, channelCount_);
    ov_createParameters();
    outputBus_ = std::make_shared<au::UnitBus>(format);
    inputBus_.init(format, BufferedAudioBus::kMaximumChannelCount);
    setBusArrays(std::make_unique<au::UnitBusArray>(au::UnitBusArray::Type::Input,
                                                    std::vector<std::shared_ptr<au::UnitBus>>{inputBus_.bus()}),
                 std::make_unique<au::UnitBusArray>(au::UnitBusArray::Type::Output,
                                                    std::vector<std::shared_ptr<au::UnitBus>>{outputBus_}));
}

Custom3DExtensionAudioUnit::~Custom3DExtensionAudioUnit() {
    // Done here while this class's overrides and members still exist; from the base destructor a
    // virtual call would no longer reach deallocateRenderResources().
    uninitialize();
}

void Custom3DExtensionAudioUnit::ov_createParameters() {
    using Parameter = au::ParameterTree::Parameter;
    std::vector<Parameter> parameters;
    auto add = [&](uint64_t address, std::string name, float lo, float hi, au::ParameterUnit unit, float value) {
        parameters.push_back({address, std::to_string(address), std::move(name), unit, lo, hi, value});
    };
    add(kBandCountAddress, OVCustomEQParam_NumberOfBands, 16, 31, au::ParameterUnit::Indexed, 16);
    // Each band adds gain, bandwidth and frequency in that order, so band b's gain sits at index 1
    // + 3b, and the whole tree holds 1 + 3 * 16 = 49 parameters.
    for (uint32_t i = 0; i < kParameterBands; ++i) {
        const std::string band = std::to_string(i);
        add(kGainAddress + i, OVCustomEQParam_GainList + band, OVCustomEQMinValue, OVCustomEQMaxValue,
            au::ParameterUnit::Decibels, 0);
        add(kBandwidthAddress + i, OVCustomEQParam_BandwidthList + band, 0, 10, au::ParameterUnit::Decibels, 0.5f);
        add(kFrequencyAddress + i, OVCustomEQParam_CentralFrequency + band, 0, 120000, au::ParameterUnit::Decibels, 32);
    }
    auto tree = au::ParameterTree::createTreeWithChildren(std::move(parameters));
    tree->setImplementorStringFromValueCallback([](const Parameter& parameter, const float* value) {
        char text[32];
        // Rounds to a whole number, so 2.6 reads "3"; without a passed value the parameter's
        // current one is formatted.
        std::snprintf(text, sizeof text, "%.f", double(value ? *value : parameter.value));
        return std::string(text);
    });
    tree->setImplementorValueObserver([this](const Parameter& parameter, float value) {
        if (parameter.address > 999) {
            // Without stages the loop does nothing; the value stays in the tree, where the next
            // ov_constructEQProcessors() reads it.
            for (uint32_t c = 0; processors_ && c < processors_->size(); ++c) {
                (*processors_)[c]->setEqualizerGain(value, static_cast<int>(parameter.address - kGainAddress));
            }
        } else if (parameter.address == kBandCountAddress) {
            // The floor at 0 keeps the conversion to unsigned defined. Stages already built keep
            // the band count they were made with.
            numberOfBands_ = static_cast<uint32_t>(std::max(0.0f, value));
        }
    });
    setParameterTree(std::move(tree));
}

std::vector<float> Custom3DExtensionAudioUnit::valuesFrom(uint64_t firstAddress) const {
    std::vector<float> values(numberOfBands_, 0.0f);
    // The band count can exceed the 16 bands in the tree: with 20, entries 16 to 19 find no
    // parameter and stay 0.
    for (uint32_t i = 0; i < numberOfBands_; ++i) {
        values[i] = parameterTree()->valueOf(firstAddress + i, 0.0f);
    }
    return values;
}

std::vector<float> Custom3DExtensionAudioUnit::gainList() const {
    return valuesFrom(kGainAddress);
}

std::vector<float> Custom3DExtensionAudioUnit::centralFrequency() const {
    return valuesFrom(kFrequencyAddress);
}

std::vector<float> Custom3DExtensionAudioUnit::bandwidthList() const {
    return valuesFrom(kBandwidthAddress);
}

const OVEqualizerDSP* Custom3DExtensionAudioUnit::equalizerProcessorAtIndex(uint32_t index) const {
    return processors_ && index < processors_->size() ? (*processors_)[index].get() : nullptr;
}

au::OSStatus Custom3DExtensionAudioUnit::allocateRenderResources() {
    // The format must be set first: the buffer's layout, the sample rate and the number of stages
    // are all read from the bus afterwards.
    inputBus_.bus()->setFormat(streamFormat(au::kScopeInput, 0));
    inputBus_.allocateRenderResources(maximumFramesToRender());
    sampleRate_ = static_cast<uint32_t>(inputBus_.bus()->format().sampleRate);
    ov_constructEQProcessors();
    return au::kNoErr;
}

void Custom3DExtensionAudioUnit::deallocateRenderResources() {
    inputBus_.deallocateRenderResources();
    ov_cleanUpEQProcessors();
}

void Custom3DExtensionAudioUnit::ov_constructEQProcessors() {
    // Existing stages are kept, so a changed format or band count takes effect only after
    // ov_cleanUpEQProcessors() has run.
    if (processors_) {
        return;
    }
    // One stage for every channel the input carries, so that every output buffer the render block touches has its
    // own.
    channelCount_ = inputBus_.bus()->format().channelsPerFrame;
    const std::vector<float> gains = gainList();
    const std::vector<float> centres = centralFrequency();
    const std::vector<float> widths = bandwidthList();
    processors_ = std::make_unique<std::vector<std::unique_ptr<OVEqualizerDSP>>>();
    processors_->reserve(channelCount_);
    for (uint32_t c = 0; c < channelCount_; ++c) {
        processors_->push_back(std::make_unique<OVEqualizerDSP>(static_cast<int>(numberOfBands_), gains.data(),
                                                                centres.data(), widths.data(), float(sampleRate_)));
    }
}

void Custom3DExtensionAudioUnit::ov_cleanUpEQProcessors() {
    processors_.reset();
}

// real-time
au::OSStatus Custom3DExtensionAudioUnit::renderBlock(uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t frames,
                                                     uint32_t, au::BufferList* out,
                                                     const PullInputBlock* pullInput) noexcept {
    if (!pullInput) {
        return au::kErrNoConnection;
    }
    const au::OSStatus status = inputBus_.pullInput(flags, timeStamp, frames, 0, *pullInput);
    // A failed pull returns before the output list is touched.
    if (status != au::kNoErr) {
        return status;
    }
    au::BufferList& input = inputBus_.mutableBufferList();
    // The output entries are pointed at the pulled buffers instead of being copied into, so the
    // caller finds the result at a new address, valid only as long as the input bus keeps its
    // buffer.
    for (uint32_t b = 0; b < out->count() && b < input.count(); ++b) {
        (*out)[b].data = input[b].data;
        const uint32_t samples = std::min((*out)[b].dataByteSize / uint32_t(sizeof(float)), input[b].floatCount());
        if (processors_ && b < processors_->size()) {
            (*processors_)[b]->process((*out)[b].floats(), static_cast<int>(samples));
        }
    }
    return au::kNoErr;
}
