#pragma once

namespace dsp {

// Coefficients of one second-order section, normalized so that a0 = 1:
//   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
// The designs are the bilinear-transform "cookbook" forms, prewarped at the design frequency, computed in double
// precision. Frequencies are clamped into (0, Nyquist) so that every design is stable.
struct BiquadCoefficients {
    double b0 = 1;
    double b1 = 0;
    double b2 = 0;
    double a1 = 0;
    double a2 = 0;

    static BiquadCoefficients identity() { return {}; }
    static BiquadCoefficients lowPass(double sampleRate, double frequency, double q);
    static BiquadCoefficients highPass(double sampleRate, double frequency, double q);
    // Constant 0 dB peak gain at the centre.
    static BiquadCoefficients bandPass(double sampleRate, double frequency, double q);
    static BiquadCoefficients bandStop(double sampleRate, double frequency, double q);
    // Unity magnitude, phase turning through -180 degrees at the frequency.
    static BiquadCoefficients allPass(double sampleRate, double frequency, double q);
    // Bell of gainDb at the centre; the bandwidth in octaves spans the half-gain points.
    static BiquadCoefficients peaking(double sampleRate, double frequency, double gainDb, double bandwidthOctaves);
    // Shelves of gainDb; q = 1/sqrt(2) gives the steepest shelf without overshoot.
    static BiquadCoefficients lowShelf(double sampleRate, double frequency, double gainDb, double q);
    static BiquadCoefficients highShelf(double sampleRate, double frequency, double gainDb, double q);

    // The quality factor of a section whose bandwidth is the given number of octaves (analog relation).
    static double qForBandwidth(double bandwidthOctaves);
    // The same in the digital domain at a frequency: the -3 dB points of a band-pass or band-stop of this Q sit
    // the given octaves apart despite the bilinear warping. Finite for every input.
    static double qForBandwidthAt(double sampleRate, double frequency, double bandwidthOctaves);
    // Q whose second-order low- or high-pass reaches gainDb at its cut-off.
    static double qForResonance(double resonanceDb);

    // |H(e^(i w))| at a frequency, and the same in dB.
    double magnitudeAt(double frequency, double sampleRate) const;
    double magnitudeDbAt(double frequency, double sampleRate) const;

    bool isIdentity() const { return b0 == 1 && b1 == 0 && b2 == 0 && a1 == 0 && a2 == 0; }
    bool operator==(const BiquadCoefficients&) const = default;
};

} // namespace dsp
