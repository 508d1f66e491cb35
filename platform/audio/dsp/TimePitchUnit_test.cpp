/*
 * Runs the pitch unit through the test harness, from scheduled parameter events to rendered audio,
 * and checks both the shifted frequency and the latency property.
 */
#include "platform/audio/dsp/TimePitchUnit.h"

#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::TimePitchUnit;

// The pitch effect's event block: pitch in cents on parameter 1 with the two quality settings.
TEST(TimePitchUnit, PitchParameterShiftsAndLatencyIsReported) {
    dsp::test::UnitHarness h(TimePitchUnit::kDescription, 44100, 2);
    const au::ParameterEvent events[] = {{au::kScopeGlobal, 0, TimePitchUnit::kParamPitch, 0, 700.0f},
                                         {au::kScopeGlobal, 0, TimePitchUnit::kParamSmoothness, 0, 1.0f},
                                         {au::kScopeGlobal, 0, TimePitchUnit::kParamTightness, 0, 1.0f}};
    // Scheduled before the run, so that the settings are in place for the audio rendered below.
    ASSERT_EQ(h.unit().scheduleParameters(events, 3), au::kNoErr);
    const auto out = h.run(dsp::test::sine(440, 44100, 3 * 44100, 0.5));
    // 700 cents are 7 semitones, so 440 Hz should come out near 659.26 Hz.
    EXPECT_NEAR(dsp::test::dominantFrequency(out[0], 44100, 16, 44100), 440 * std::pow(2.0, 7.0 / 12), 0.3);
    double latency = 0;
    ASSERT_EQ(h.unit().getPropertyValue(au::kPropertyLatency, au::kScopeGlobal, 0, latency), au::kNoErr);
    // The bounds are 882 and 8820 frames at 44100 Hz.
    EXPECT_GT(latency, 0.02);
    EXPECT_LT(latency, 0.2);
}

} // namespace
