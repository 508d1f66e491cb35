/*
 * Tests mixing, volumes, enabling and element counts. The fixture connects three signals whose
 * values are easy to tell apart in a sum, so an expected sample shows which inputs contributed and
 * at what volume.
 */
#include "platform/audio/units/MultiChannelMixer.h"

#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace au {
namespace {

using test::pcm;
using test::renderBus;
using test::TestSignal;

struct MixerTest : ::testing::Test {
    MultiChannelMixer mixer;
    // Channel c at frame f is 10c + f: channel 0 runs 0, 1, 2 and channel 1 runs 10, 11, 12.
    TestSignal ramp{[](uint32_t c, double f) { return float(c * 10 + f); }};
    TestSignal ones{[](uint32_t, double) { return 1.0f; }};
    TestSignal mono{[](uint32_t, double) { return 100.0f; }};
    void SetUp() override {
        ASSERT_EQ(mixer.setPropertyValue(kPropertyElementCount, kScopeInput, 0, uint32_t{3}), kNoErr);
        // One mono input among stereo ones covers the case where an input has fewer channels than
        // the output.
        ASSERT_EQ(mixer.setStreamFormat(kScopeInput, 2, pcm(44100, 1)), kNoErr);
        ramp.feed(mixer, 0);
        ones.feed(mixer, 1);
        mono.feed(mixer, 2);
        ASSERT_EQ(mixer.initialize(), kNoErr);
    }
};

TEST_F(MixerTest, SumsInputsIntoTheSameChannelIndexWithTheirVolumes) {
    mixer.setParameter(MultiChannelMixer::kParamVolume, kScopeInput, 1, 0.5f);
    const auto out = renderBus(mixer, 0, 3);
    // channel 0: ramp + 0.5 + mono; channel 1: ramp + 0.5 (the mono input has no channel 1)
    EXPECT_EQ(out[0], (std::vector<float>{100.5f, 101.5f, 102.5f}));
    EXPECT_EQ(out[1], (std::vector<float>{10.5f, 11.5f, 12.5f}));
}

TEST_F(MixerTest, DisabledInputsAndTheOutputVolumeApply) {
    mixer.setParameter(MultiChannelMixer::kParamEnable, kScopeInput, 2, 0.0f);
    mixer.setParameter(MultiChannelMixer::kParamVolume, kScopeOutput, 0, 0.5f);
    const auto out = renderBus(mixer, 0, 2);
    // Without the mono input, channel 0 is (0 + 1) * 0.5 and (1 + 1) * 0.5; channel 1 is (10 + 1)
    // * 0.5 and (11 + 1) * 0.5.
    EXPECT_EQ(out[0], (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(out[1], (std::vector<float>{5.5f, 6.0f}));
    // A disabled input must not even be asked for samples, which a check of the output alone would
    // not show.
    EXPECT_EQ(mono.pulls, 0u);
}

TEST_F(MixerTest, UnconnectedInputsAreSkipped) {
    // Growing to four adds bus 3 with no source, while buses 0 to 2 must keep theirs: 0 + 1 + 100
    // = 101.
    ASSERT_EQ(mixer.setPropertyValue(kPropertyElementCount, kScopeInput, 0, uint32_t{4}), kNoErr);
    EXPECT_EQ(renderBus(mixer, 0, 1)[0], (std::vector<float>{101.0f}));
}

TEST(MultiChannelMixer, ElementCountStaysInRangeAndKeepsParameters) {
    MultiChannelMixer mixer;
    EXPECT_EQ(mixer.elementCount(kScopeInput), MultiChannelMixer::kDefaultInputCount);
    EXPECT_EQ(mixer.setPropertyValue(kPropertyElementCount, kScopeInput, 0, uint32_t{0}), kErrInvalidPropertyValue);
    EXPECT_EQ(mixer.setPropertyValue(kPropertyElementCount, kScopeOutput, 0, uint32_t{2}), kErrPropertyNotWritable);
    mixer.setParameter(MultiChannelMixer::kParamVolume, kScopeInput, 0, 0.25f);
    // Shrinking from eight to two keeps element 0 with its changed volume.
    ASSERT_EQ(mixer.setPropertyValue(kPropertyElementCount, kScopeInput, 0, uint32_t{2}), kNoErr);
    float volume = 0;
    ASSERT_EQ(mixer.getParameter(MultiChannelMixer::kParamVolume, kScopeInput, 0, &volume), kNoErr);
    EXPECT_EQ(volume, 0.25f);
    // With two elements the valid indexes are 0 and 1, so 2 no longer exists.
    EXPECT_EQ(mixer.getParameter(MultiChannelMixer::kParamVolume, kScopeInput, 2, &volume), kErrInvalidElement);
}

} // namespace
} // namespace au
