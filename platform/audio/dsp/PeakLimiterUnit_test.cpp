/*
 * Checks through the harness that the unit reports its look-ahead as latency and that full-scale
 * noise stays within the ceiling at the highest pre-gain.
 */
#include "platform/audio/dsp/PeakLimiterUnit.h"

#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::PeakLimiterUnit;

TEST(PeakLimiterUnit, ReportsItsLookaheadAsLatencyAndHoldsTheCeiling) {
    dsp::test::UnitHarness h(PeakLimiterUnit::kDescription, 48000, 2);
    ASSERT_EQ(h.initialize(), au::kNoErr);
    double latency = 0;
    ASSERT_EQ(h.unit().getPropertyValue(au::kPropertyLatency, au::kScopeGlobal, 0, latency), au::kNoErr);
    EXPECT_DOUBLE_EQ(latency, dsp::PeakLimiterKernel::kLookaheadSeconds);
    // 40 dB is a factor of 100, so every sample above 0.01 needs a reduction.
    h.setParameter(PeakLimiterUnit::kParamPreGain, 40);
    h.setParameter(PeakLimiterUnit::kParamAttackTime, 0.0005f); // below the range: clamped to 1 ms
    const auto out = h.run(dsp::test::noise(48000, 6, 1.0));
    EXPECT_LE(dsp::test::peakAbs(out[0]), 1.0);
    // Shows that the signal is limited close to the ceiling, not muted.
    EXPECT_GT(dsp::test::peakAbs(out[0]), 0.99);
}

} // namespace
