/*
 * Implements three small effect units and registers each with the component catalogue, through a
 * factory that builds a fresh instance per call. Each unit supplies its own sample loop on top of
 * the EffectUnit base; the filter also keeps memory between blocks, sized in prepare and cleared
 * in resetUnit. registerTestUnits has to run before a test looks the units up.
 */
#include "engine/units/testsupport/TestUnits.h"

#include "platform/audio/units/Component.h"
#include "platform/audio/units/EffectUnit.h"

#include <mutex>
#include <vector>

namespace enginetest {

std::atomic<int> testGainUnitsMade{0};

namespace {

class TestGainUnit : public au::EffectUnit {
public:
    TestGainUnit() : au::EffectUnit(kTestGainDescription) {
        declareParameter(au::kScopeGlobal, au::ParameterInfo::make(0, "Gain", 0.0f, 16.0f, 1.0f));
        // Counts constructions, not process calls; being atomic, it allows units to be made on
        // several threads.
        ++testGainUnitsMade;
    }

protected:
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t,
                 uint32_t frames) noexcept override {
        const float gain = parameter(0);
        for (uint32_t c = 0; c < inChannels; ++c) {
            for (uint32_t i = 0; i < frames; ++i) {
                // A null input channel is written as silence, so the output buffer keeps no old
                // samples.
                out[c][i] = in[c] ? in[c][i] * gain : 0.0f;
            }
        }
    }
};

class TestFilterUnit : public au::EffectUnit {
public:
    TestFilterUnit() : au::EffectUnit(kTestFilterDescription) {}

protected:
    au::OSStatus prepare(double, uint32_t, uint32_t inChannels, uint32_t) override {
        // process indexes state_ by input channel without a check, so the size has to match;
        // assign also zeroes what an earlier prepare left.
        state_.assign(inChannels, 0.0f);
        return au::kNoErr;
    }
    void resetUnit() override { std::fill(state_.begin(), state_.end(), 0.0f); }
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t,
                 uint32_t frames) noexcept override {
        for (uint32_t c = 0; c < inChannels; ++c) {
            float y = state_[c];
            for (uint32_t i = 0; i < frames; ++i) {
                // Each sample closes half the distance to the input: from rest, a steady 1 gives
                // 0.5, 0.75, 0.875. A null channel counts as zeros, so its tail decays.
                y += 0.5f * ((in[c] ? in[c][i] : 0.0f) - y);
                out[c][i] = y;
            }
            // Saved so that the next block goes on from here without a jump.
            state_[c] = y;
        }
    }

private:
    std::vector<float> state_;
};

class TestStereoOutUnit : public au::EffectUnit {
public:
    TestStereoOutUnit() : au::EffectUnit(kTestStereoOutDescription) {}

protected:
    std::vector<au::ChannelInfo> supportedNumChannels() const override { return {{-1, 2}}; }
    void process(const float* const* in, uint32_t inChannels, float* const* out, uint32_t outChannels,
                 uint32_t frames) noexcept override {
        for (uint32_t c = 0; c < outChannels; ++c) {
            for (uint32_t i = 0; i < frames; ++i) {
                // Mono input comes out on channel 0 only, with channel 1 zeroed; inputs beyond the
                // output count are dropped.
                out[c][i] = c < inChannels && in[c] ? in[c][i] : 0.0f;
            }
        }
    }
};

} // namespace

void registerTestUnits() {
    static std::once_flag once;
    std::call_once(once, [] {
        au::Component::registerClass(kTestGainDescription, "Test Gain", 1,
                                     [](const au::ComponentDescription&) -> std::unique_ptr<au::AudioUnit> {
                                         return std::make_unique<TestGainUnit>();
                                     });
        au::Component::registerClass(kTestFilterDescription, "Test Filter", 1,
                                     [](const au::ComponentDescription&) -> std::unique_ptr<au::AudioUnit> {
                                         return std::make_unique<TestFilterUnit>();
                                     });
        au::Component::registerClass(kTestStereoOutDescription, "Test Stereo Out", 1,
                                     [](const au::ComponentDescription&) -> std::unique_ptr<au::AudioUnit> {
                                         return std::make_unique<TestStereoOutUnit>();
                                     });
    });
}

} // namespace enginetest
