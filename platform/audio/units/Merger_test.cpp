/*
 * Checks where the merged channels land, that a missing input is silent, and that a wrong output
 * channel count fails at initialize.
 */
#include "platform/audio/units/Merger.h"

#include "platform/audio/units/testsupport/TestSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace au {
namespace {

using test::pcm;
using test::renderBus;
using test::TestSignal;

TEST(Merger, PlacesTheSecondInputsChannelsAfterTheFirstsAndSilencesAMissingInput) {
    Merger merger;
    ASSERT_EQ(merger.setStreamFormat(kScopeInput, 0, pcm(44100, 1)), kNoErr);
    ASSERT_EQ(merger.setStreamFormat(kScopeInput, 1, pcm(44100, 1)), kNoErr);
    ASSERT_EQ(merger.setStreamFormat(kScopeOutput, 0, pcm(44100, 2)), kNoErr);
    // The signal returns its frame position, so a render starting at 3 must yield 3 and 4.
    TestSignal left([](uint32_t, double f) { return float(f); });
    left.feed(merger, 0);
    ASSERT_EQ(merger.initialize(), kNoErr);
    auto out = renderBus(merger, 0, 2, 3);
    EXPECT_EQ(out[0], (std::vector<float>{3, 4}));
    EXPECT_EQ(out[1], (std::vector<float>{0, 0}));

    // Connected after initialize: the next render must pick up the new input in channel 1.
    TestSignal right([](uint32_t, double) { return 9.0f; });
    right.feed(merger, 1);
    out = renderBus(merger, 0, 2, 5);
    EXPECT_EQ(out[1], (std::vector<float>{9, 9}));
}

TEST(Merger, OutputMustHoldBothInputs) {
    Merger merger; // two stereo inputs by default, four channels out
    // Two stereo inputs need 2 + 2 = 4 channels, so 3 is refused.
    ASSERT_EQ(merger.setStreamFormat(kScopeOutput, 0, pcm(44100, 3)), kNoErr);
    EXPECT_EQ(merger.initialize(), kErrFormatNotSupported);
}

} // namespace
} // namespace au
