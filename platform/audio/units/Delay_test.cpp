/*
 * Renders a one-sample impulse through a mono delay of 4 samples with 50 % feedback and compares
 * the exact output, with each test choosing its own wet/dry mix before it renders.
 */
#include "platform/audio/units/Delay.h"

#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace au {
namespace {

using test::pcm;
using test::renderBus;
using test::TestSignal;

struct DelayTest : ::testing::Test {
    Delay delay;
    // An impulse at frame 0.
    TestSignal impulse{[](uint32_t, double f) { return f == 0 ? 1.0f : 0.0f; }};
    void SetUp() override {
        ASSERT_EQ(delay.setStreamFormat(kScopeGlobal, 0, pcm(1000, 1)), kNoErr);
        delay.setParameter(Delay::kParamDelayTime, kScopeGlobal, 0, 0.004f); // 4 samples at 1 kHz
        delay.setParameter(Delay::kParamFeedback, kScopeGlobal, 0, 50.0f);
        impulse.feed(delay);
        ASSERT_EQ(delay.initialize(), kNoErr);
    }
};

TEST_F(DelayTest, EchoesAtTheDelayTimeWithFeedback) {
    delay.setParameter(Delay::kParamWetDryMix, kScopeGlobal, 0, 100.0f);
    const auto out = renderBus(delay, 0, 10);
    EXPECT_EQ(out[0], (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0}));
}

TEST_F(DelayTest, MixesDryAndWetAndForgetsOnReset) {
    delay.setParameter(Delay::kParamWetDryMix, kScopeGlobal, 0, 25.0f);
    auto out = renderBus(delay, 0, 6);
    EXPECT_EQ(out[0], (std::vector<float>{0.75f, 0, 0, 0, 0.25f, 0}));
    renderBus(delay, 0, 2, 0); // another impulse goes into the line
    ASSERT_EQ(delay.reset(), kNoErr);
    // Starting at 10 keeps the source silent, so sound could come only from the line. Without the
    // reset, out[0] would hold 0.125 (the first impulse's second echo) and out[2] 0.25 (the second
    // impulse's first echo).
    out = renderBus(delay, 0, 6, 10);
    EXPECT_EQ(out[0], (std::vector<float>(6, 0.0f)));
}

} // namespace
} // namespace au
