#pragma once

#include "platform/audio/dsp/BiquadCoefficients.h"

#include <array>
#include <vector>

namespace dsp {

// Turns 31 third-octave band gains into 31 peaking sections whose cascade follows the gains. Neighbouring
// constant-Q bells overlap, so setting each bell to its band's gain would pile them up; instead the section gains
// are fitted by least squares to the wanted curve at every band centre and midway between centres, then refined
// once with the bells' shapes at the fitted gains (a bell's shape changes with its gain).
//
// prepare() allocates and precomputes the interaction matrix for a sample rate; design() is real-time safe.
class GraphicEQDesign {
public:
    static constexpr int kBands = 31;
    // Nominal ISO third-octave centres, 20 Hz to 20 kHz.
    static const std::array<double, kBands>& centres();
    // Bandwidth of each bell in octaves.
    static constexpr double kBandwidthOctaves = 0.58;

    void prepare(double sampleRate);
    double sampleRate() const { return sampleRate_; }
    // Bands whose centre lies too close to Nyquist to shape are left flat; at 44.1 kHz and above all 31 take part.
    int activeBands() const { return activeBands_; }

    // Fills `sections` (kBands entries) for the wanted gains in dB. // real-time
    void design(const float* gainsDb, BiquadCoefficients* sections) noexcept;

private:
    // Response in dB of one bell of gain g at fitting point m.
    double bellDb(int band, double gainDb, int point) const noexcept;
    // Least squares for the band gains whose bells best reach the targets at the points. // real-time
    void solveNormalEquations(const double* matrix, const double* targets, double* out) noexcept;
    // Sum of a[i] b[i] over n entries. // real-time
    static double dot(const double* a, const double* b, int n) noexcept;
    // 10 log10 of (n0 + n1 cos w + n2 cos 2w) / (d0 + d1 cos w + d2 cos 2w) times `scale` at `count` points (a
    // multiple of four). // real-time
    static void fillLogRatio(const double (&numerator)[3], const double (&denominator)[3], double scale,
                             const double* cosines, const double* cosines2, double* out, int count) noexcept;

    double sampleRate_ = 0;
    int activeBands_ = 0;
    int points_ = 0;
    int stride_ = 0; // points rounded up to whole vectors; the rest of each row is zeros
    std::vector<double> pointFrequencies_;
    std::vector<double> pointCos_;         // cos(w) of each point
    std::vector<double> pointCos2_;        // cos(2w)
    std::vector<double> prototypeInverse_; // bands x stride: least-squares inverse at the prototype gain
    std::vector<double> targets_;          // stride
    std::vector<double> fitted_;
    std::vector<double> matrix_; // bands x stride: each band's bell at every point, rebuilt for the refinement
    std::vector<double> normal_; // bands x bands
    std::vector<double> rhs_;
};

} // namespace dsp
