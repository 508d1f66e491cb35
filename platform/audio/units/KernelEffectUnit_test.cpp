/*
 * Tests the per-channel kernels, the buffer-list hook and the parameter-info scope rule with a
 * small effect unit. Its kernels multiply by a factor that depends on the channel, so feeding a
 * constant 1 makes each output sample show which kernel, if any, handled it. Counters in the unit
 * record how many kernels were requested and how often they were reset.
 */
#include "platform/audio/units/KernelEffectUnit.h"

#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace au {
namespace {

constexpr ComponentDescription kDescription{kTypeEffect, 0x6b726e6c /* 'krnl' */, 0x74657374, 0, 0};

// Channel c's kernel multiplies by c + 2 and counts its resets.
class ScaleKernel : public EffectKernel {
public:
    explicit ScaleKernel(float factor, int* resets) : factor_(factor), resets_(resets) {}
    void process(const float* in, float* out, uint32_t frames) noexcept override {
        for (uint32_t i = 0; i < frames; ++i) {
            out[i] = in[i] * factor_;
        }
    }
    void reset() override { ++*resets_; }

private:
    float factor_;
    // Points at the counter of the unit that owns the kernel, so a kernel must not be reset after
    // that unit is gone.
    int* resets_;
};

// Exposes the two hooks as switches: skippedChannel withholds one kernel, and hook makes the unit
// take over whole blocks by negating them.
class ScaleUnit : public KernelEffectUnit {
public:
    ScaleUnit() : KernelEffectUnit(kDescription) {
        declareParameter(kScopeGlobal, ParameterInfo::make(0, "Whole", 0, 1, 0));
    }
    int made = 0;
    int resets = 0;
    bool hook = false;
    // Beyond the channels used here, so by default no channel goes without a kernel.
    uint32_t skippedChannel = 99;

protected:
    std::unique_ptr<EffectKernel> newKernel(uint32_t channel) override {
        // Counts requests, including the one answered with null.
        ++made;
        if (channel == skippedChannel) {
            return nullptr;
        }
        return std::make_unique<ScaleKernel>(float(channel + 2), &resets);
    }
    bool processBufferLists(const float* const* in, uint32_t, float* const* out, uint32_t outChannels,
                            uint32_t frames) noexcept override {
        if (!hook) {
            return false;
        }
        for (uint32_t c = 0; c < outChannels; ++c) {
            for (uint32_t i = 0; i < frames; ++i) {
                out[c][i] = -in[c][i];
            }
        }
        return true;
    }
};

// Sets both formats and connects the source before initialize, because the kernels are made from
// the output channel count. The result is indexed by channel, then by frame, and holds four
// frames.
std::vector<std::vector<float>> renderOnes(ScaleUnit& unit, test::TestSignal& ones, uint32_t channels) {
    EXPECT_EQ(unit.setStreamFormat(kScopeInput, 0, test::pcm(48000, channels)), kNoErr);
    EXPECT_EQ(unit.setStreamFormat(kScopeOutput, 0, test::pcm(48000, channels)), kNoErr);
    EXPECT_EQ(ones.feed(unit), kNoErr);
    EXPECT_EQ(unit.initialize(), kNoErr);
    return test::renderBus(unit, 0, 4);
}

TEST(KernelEffectUnit, MakesOneKernelPerChannelAndRunsEachOnItsChannel) {
    ScaleUnit unit;
    unit.skippedChannel = 1;
    test::TestSignal ones([](uint32_t, double) { return 1.0f; });
    const auto out = renderOnes(unit, ones, 3);
    EXPECT_EQ(unit.made, 3);
    // Channel 0 has factor 0 + 2, so 1 becomes 2; channel 2 has factor 4.
    EXPECT_EQ(out[0][3], 2.0f);
    EXPECT_EQ(out[1][3], 1.0f) << "a channel without a kernel passes";
    EXPECT_EQ(out[2][3], 4.0f);
    unit.reset();
    // Three kernels were requested but channel 1 got none, so one reset reaches two of them.
    EXPECT_EQ(unit.resets, 2);
    unit.hook = true;
    // Channel 2 would give 4 through its kernel; -1 shows that the kernels did not run.
    EXPECT_EQ(test::renderBus(unit, 0, 4, 4)[2][0], -1.0f) << "the buffer-list hook replaces the kernels";
}

TEST(KernelEffectUnit, ParameterInfoOutsideTheGlobalScopeIsAnInvalidParameter) {
    ScaleUnit unit;
    ParameterInfo info;
    EXPECT_EQ(unit.getPropertyValue(kPropertyParameterInfo, kScopeGlobal, 0, info), kNoErr);
    // Scopes 3 and 9 stand beside input and output to cover values other than the named ones, and
    // both the info and the value query must refuse them.
    for (Scope scope : {kScopeInput, kScopeOutput, Scope{3}, Scope{9}}) {
        uint32_t size = 0;
        bool writable = false;
        EXPECT_EQ(unit.getPropertyInfo(kPropertyParameterInfo, scope, 0, &size, &writable), kErrInvalidParameter);
        EXPECT_EQ(unit.getPropertyValue(kPropertyParameterInfo, scope, 0, info), kErrInvalidParameter) << scope;
    }
}

} // namespace
} // namespace au
