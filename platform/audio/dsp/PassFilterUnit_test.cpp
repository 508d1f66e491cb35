/*
 * Feeds a 1000 Hz sine to the low-pass and high-pass units and compares the level that comes out
 * with the magnitude of the kernel's own design. This shows that the parameters reach the filter.
 */
#include "platform/audio/dsp/PassFilterUnit.h"

#include "platform/audio/dsp/testsupport/Measure.h"
#include "platform/audio/dsp/testsupport/UnitHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::PassFilterUnit;

// The woofer and tweeter feeds of the surround effect: low-pass at 82 Hz and high-pass at 8200 Hz, 0 dB resonance.
TEST(PassFilterUnit, CutoffAndResonanceParametersDriveTheFilter) {
    struct Case {
        au::ComponentDescription description;
        float cutoff;
        double probe;
        dsp::PassFilterKernel::Mode mode;
    } cases[] = {{PassFilterUnit::kLowPassDescription, 82, 1000, dsp::PassFilterKernel::Mode::LowPass},
                 {PassFilterUnit::kHighPassDescription, 8200, 1000, dsp::PassFilterKernel::Mode::HighPass}};
    for (const Case& c : cases) {
        dsp::test::UnitHarness h(c.description, 48000, 2);
        h.setParameter(PassFilterUnit::kParamCutoff, c.cutoff);
        h.setParameter(PassFilterUnit::kParamResonance, 0);
        const auto out = h.run(dsp::test::sine(c.probe, 48000, 48000, 0.5));
        // Only the second half of the one-second run counts, after the filter has settled. An rms
        // times the square root of 2 is a sine's peak, and dividing by the input amplitude of 0.5
        // leaves the gain.
        const double measured = dsp::test::toDb(dsp::test::rms(out[0], 24000, 48000) * std::sqrt(2.0) / 0.5);
        const double expected = dsp::PassFilterKernel::design(c.mode, 48000, c.cutoff, 0).magnitudeDbAt(c.probe, 48000);
        EXPECT_NEAR(measured, expected, 0.1) << c.cutoff;
        // At 12 dB per octave, 1000 Hz lies about 3.6 octaves above 82 Hz, roughly -43 dB.
        EXPECT_LT(expected, -30.0);
    }
}

} // namespace
