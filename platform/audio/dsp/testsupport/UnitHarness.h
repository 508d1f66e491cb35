#pragma once

#include "platform/audio/units/AudioUnit.h"
#include "platform/audio/units/BufferListStorage.h"
#include "platform/audio/units/ComponentDescription.h"

#include <memory>
#include <vector>

namespace dsp::test {

// Drives one unit from the catalogue: float non-interleaved formats of the given channel count on both sides, an
// input callback that plays a prepared signal, and renders that collect the output.
class UnitHarness {
public:
    UnitHarness(const au::ComponentDescription& description, double sampleRate, int channels,
                uint32_t maxFrames = 4096);

    au::AudioUnit& unit() { return *unit_; }
    au::OSStatus initialize() { return unit_->initialize(); }
    au::OSStatus setParameter(au::ParameterId id, float value) {
        return unit_->setParameter(id, au::kScopeGlobal, 0, value);
    }
    float parameter(au::ParameterId id) const;

    // Renders the input (one vector per channel, all the same length) in blocks; returns the output.
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& input, uint32_t block = 512);
    // The same signal on every channel.
    std::vector<std::vector<float>> run(const std::vector<float>& input, uint32_t block = 512);
    au::OSStatus lastStatus() const { return status_; }

    // The pieces run() is made of, for tests that watch a single render: the input to play from its start, one
    // render of `frames` frames (allocation-free once initialized), and the rendered channel.
    void setInput(const std::vector<std::vector<float>>& input);
    au::OSStatus renderBlock(uint32_t frames);
    const float* rendered(int channel) { return storage_.list().floats(static_cast<uint32_t>(channel)); }

private:
    static au::OSStatus provide(void* refCon, uint32_t* flags, const au::TimeStamp* timeStamp, uint32_t bus,
                                uint32_t frames, au::BufferList* data);

    std::unique_ptr<au::AudioUnit> unit_;
    int channels_;
    uint32_t maxFrames_;
    au::BufferListStorage storage_;
    const std::vector<std::vector<float>>* input_ = nullptr;
    std::size_t position_ = 0;
    double sampleTime_ = 0;
    au::OSStatus status_ = au::kNoErr;
};

} // namespace dsp::test
