/*
 * Compares the kernel's measured frequency response with one worked out from the analog transfer
 * function. Each setting runs through a new kernel at two sample rates, and its impulse response
 * is evaluated in decibels at log-spaced frequencies from 20 Hz to 20 kHz.
 */
#include "platform/audio/dsp/PassFilterKernel.h"

#include "platform/audio/dsp/testsupport/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using dsp::PassFilterKernel;

double analogDb(PassFilterKernel::Mode mode, double cutoff, double resonanceDb, double f, double fs) {
    const double q = std::pow(10.0, resonanceDb / 20.0);
    // Both frequencies are warped by tan, as the bilinear transform does, and divided so that the
    // cut-off lands on s = j. There s * s + 1 cancels and the magnitude is q, so a resonance of 12
    // dB gives a gain of about 3.98.
    const std::complex<double> s(0.0, std::tan(std::numbers::pi * f / fs) / std::tan(std::numbers::pi * cutoff / fs));
    const std::complex<double> denominator = s * s + s / q + 1.0;
    const std::complex<double> h = mode == PassFilterKernel::Mode::LowPass ? 1.0 / denominator : s * s / denominator;
    return 20 * std::log10(std::abs(h));
}

struct Setting {
    PassFilterKernel::Mode mode;
    double cutoff;
    double resonanceDb;
};

TEST(PassFilterKernel, MeasuredResponseWithinATenthOfADecibelOfTheAnalyticOne) {
    const Setting settings[] = {
        {PassFilterKernel::Mode::LowPass, 82, 0},      {PassFilterKernel::Mode::HighPass, 8200, 0},
        {PassFilterKernel::Mode::LowPass, 1000, 12},   {PassFilterKernel::Mode::HighPass, 40, -3},
        {PassFilterKernel::Mode::LowPass, 16000, -20}, {PassFilterKernel::Mode::HighPass, 500, 24}};
    for (double fs : {44100.0, 48000.0}) {
        for (const Setting& s : settings) {
            PassFilterKernel kernel(s.mode);
            kernel.prepare({fs, 512, 2});
            // Set after prepare() but before the first block, so the kernel snaps to these values
            // and the impulse response contains no glide from the defaults.
            kernel.setCutoff(s.cutoff);
            kernel.setResonance(s.resonanceDb);
            const auto h = dsp::test::impulseResponse(
                [&](float* const* ch, int n, int frames) { kernel.process(ch, n, frames); }, 2, 1 << 16);
            for (double f : dsp::test::logFrequencies(20, 20000, 31)) {
                EXPECT_NEAR(dsp::test::responseDbAt(h, f, fs), analogDb(s.mode, s.cutoff, s.resonanceDb, f, fs), 0.1)
                    << "cut-off " << s.cutoff << " resonance " << s.resonanceDb << " at " << f << " Hz, fs " << fs;
            }
        }
    }
}

} // namespace
