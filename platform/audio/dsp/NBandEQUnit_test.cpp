/*
 * Exercises the equalizer unit through its public properties and parameters: the limits that the
 * two band properties place on each other, and the effect of band parameters on real tones. Levels
 * are measured by running a sine through the harness and comparing its amplitude with the one sent
 * in.
 */
#include "platform/audio/dsp/NBandEQUnit.h"

#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::NBandEQUnit;

double toneGainDb(dsp::test::UnitHarness& h, double frequency) {
    // One second of tone at amplitude 0.1.
    const auto out = h.run(dsp::test::sine(frequency, 44100, 44100, 0.1));
    // Measures the second half, after the filters have settled. The square root of 2 turns the RMS
    // of a sine into its amplitude: 0.0707 becomes 0.1, and divided by 0.1 that is 0 dB.
    return dsp::test::toDb(dsp::test::rms(out[0], 22050, 44100) * std::sqrt(2.0) / 0.1);
}

TEST(NBandEQUnit, BandCountAndMaximumProperties) {
    dsp::test::UnitHarness h(NBandEQUnit::kDescription, 44100, 2);
    au::AudioUnit& unit = h.unit();
    uint32_t v = 0;
    ASSERT_EQ(unit.getPropertyValue(NBandEQUnit::kPropertyMaxNumberOfBands, au::kScopeGlobal, 0, v), au::kNoErr);
    EXPECT_EQ(v, NBandEQUnit::kDefaultMaxBands);
    EXPECT_EQ(unit.setPropertyValue(NBandEQUnit::kPropertyMaxNumberOfBands, au::kScopeGlobal, 0, uint32_t{3}),
              au::kNoErr);
    // Four bands would have fitted the default maximum of 16, so the refusal shows that the new
    // limit applies at once.
    EXPECT_EQ(unit.setPropertyValue(NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, uint32_t{4}),
              au::kErrInvalidPropertyValue);
    EXPECT_EQ(unit.setPropertyValue(NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, uint32_t{3}), au::kNoErr);
    ASSERT_EQ(h.initialize(), au::kNoErr);
    // The maximum sizes the unit; once initialized it stays.
    EXPECT_EQ(unit.setPropertyValue(NBandEQUnit::kPropertyMaxNumberOfBands, au::kScopeGlobal, 0, uint32_t{8}),
              au::kErrInitialized);
    ASSERT_EQ(unit.getPropertyValue(NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, v), au::kNoErr);
    EXPECT_EQ(v, 3u);
}

// The band set-up of the bass boost: one low shelf at 90 Hz, +6 dB; bands start bypassed, so the rest is flat.
TEST(NBandEQUnit, BandParametersDriveTheFilters) {
    dsp::test::UnitHarness h(NBandEQUnit::kDescription, 44100, 2);
    h.unit().setPropertyValue(NBandEQUnit::kPropertyNumberOfBands, au::kScopeGlobal, 0, uint32_t{2});
    EXPECT_NEAR(toneGainDb(h, 50), 0.0, 0.05);
    h.setParameter(NBandEQUnit::kParamFilterType + 0, 7);
    h.setParameter(NBandEQUnit::kParamFrequency + 0, 90);
    h.setParameter(NBandEQUnit::kParamBypassBand + 0, 0);
    h.setParameter(NBandEQUnit::kParamGain + 0, 6);
    // The set is valid because bands up to 31 have parameters, but process does not read past the
    // two bands in use.
    h.setParameter(NBandEQUnit::kParamGain + 5, 12); // band 5 is beyond the count
    h.setParameter(NBandEQUnit::kParamBypassBand + 5, 0);
    // 20 Hz lies well below the 90 Hz corner and gets the full shelf gain, while 5000 Hz lies far
    // above it and stays flat.
    EXPECT_NEAR(toneGainDb(h, 20), 6.0, 0.2);
    EXPECT_NEAR(toneGainDb(h, 5000), 0.0, 0.1);
    h.setParameter(NBandEQUnit::kParamGlobalGain, -6);
    EXPECT_NEAR(toneGainDb(h, 5000), -6.0, 0.1);
}

} // namespace
