/*
 * Checks the mixer's arithmetic with constant signals, whose sums can be worked out by hand, and
 * the channel counts it accepts on either side.
 */
#include "platform/audio/units/StereoMixer.h"

#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace au {
namespace {

using test::pcm;
using test::renderBus;
using test::TestSignal;

TEST(StereoMixer, MixesMonoAndStereoInputsIntoStereo) {
    StereoMixer mixer;
    // The default is two inputs, so the count is raised before bus 2 is fed.
    ASSERT_EQ(mixer.setPropertyValue(kPropertyElementCount, kScopeInput, 0, uint32_t{3}), kNoErr);
    ASSERT_EQ(mixer.setStreamFormat(kScopeInput, 1, pcm(44100, 1)), kNoErr);
    TestSignal stereo([](uint32_t c, double) { return c == 0 ? 1.0f : 2.0f; });
    TestSignal mono([](uint32_t, double) { return 10.0f; });
    TestSignal third([](uint32_t c, double) { return c == 0 ? 100.0f : 200.0f; });
    // The order covers each path: bus 0 renders in place, mono bus 1 is added to both sides, and
    // stereo bus 2 is added because the output is already filled.
    stereo.feed(mixer, 0);
    mono.feed(mixer, 1);
    third.feed(mixer, 2);
    mixer.setParameter(StereoMixer::kParamVolume, kScopeInput, 2, 0.5f);
    mixer.setParameter(StereoMixer::kParamVolume, kScopeOutput, 0, 0.25f);
    ASSERT_EQ(mixer.initialize(), kNoErr);
    const auto out = renderBus(mixer, 0, 2);
    EXPECT_EQ(out[0], (std::vector<float>{15.25f, 15.25f})); // (1 + 10 + 50) x 0.25
    EXPECT_EQ(out[1], (std::vector<float>{28, 28}));         // (2 + 10 + 100) x 0.25
}

TEST(StereoMixer, AcceptsOnlyStereoOutAndAtMostStereoIn) {
    StereoMixer mixer;
    EXPECT_EQ(mixer.setStreamFormat(kScopeOutput, 0, pcm(44100, 6)), kErrFormatNotSupported);
    EXPECT_EQ(mixer.setStreamFormat(kScopeInput, 0, pcm(44100, 3)), kErrFormatNotSupported);
    // Mono input is accepted, here also at a rate other than 44100.
    EXPECT_EQ(mixer.setStreamFormat(kScopeInput, 0, pcm(48000, 1)), kNoErr);
}

} // namespace
} // namespace au
