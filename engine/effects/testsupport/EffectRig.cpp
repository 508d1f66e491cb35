/*
 * Measures a unit's gain at one frequency in dB by rendering half a second of sine and comparing
 * output level with input level.
 */
#include "engine/effects/testsupport/EffectRig.h"

#include "platform/audio/dsp/testsupport/Measure.h"

namespace effectstest {

double steadyGainDb(dsp::test::UnitHarness& harness, double sampleRate, double frequency, double amplitude) {
    // At 48000 Hz this gives 24000 frames.
    const size_t length = static_cast<size_t>(sampleRate * 0.5);
    const std::vector<float> input = dsp::test::sine(frequency, sampleRate, length, amplitude);
    const auto output = harness.run(input, 512);
    // The second half: filters and parameter glides have settled.
    const double in = dsp::test::rms(input, length / 2, length);
    const double out = dsp::test::rms(output[0], length / 2, length);
    return dsp::test::toDb(out / in);
}

} // namespace effectstest
