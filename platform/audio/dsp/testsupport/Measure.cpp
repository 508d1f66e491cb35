/*
 * Generates test signals, pushes them through a processor block by block, and measures what comes
 * out. A typical path takes an impulse through runInBlocks and hands the recorded response to
 * responseDbAt for its level at a chosen frequency. The other measurements work directly on sample
 * vectors, accumulating in double precision so that rounding stays far below the float samples.
 * The functions share no state, so they can be called in any order.
 */
#include "platform/audio/dsp/testsupport/Measure.h"

#include "platform/audio/dsp/RealFFT.h"
#include "platform/audio/dsp/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace dsp::test {

void runInBlocks(const BlockProcessor& process, std::vector<std::vector<float>>& channels, int block) {
    // The first channel sets the length for all, so the others must be at least as long.
    const std::size_t length = channels.empty() ? 0 : channels[0].size();
    std::vector<float*> pointers(channels.size());
    for (std::size_t offset = 0; offset < length; offset += static_cast<std::size_t>(block)) {
        // The last block takes what is left: 1000 samples in blocks of 512 run as 512 and then
        // 488.
        const int frames = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), length - offset));
        for (std::size_t c = 0; c < channels.size(); ++c) {
            pointers[c] = channels[c].data() + offset;
        }
        process(pointers.data(), static_cast<int>(channels.size()), frames);
    }
}

std::vector<float> impulseResponse(const BlockProcessor& process, int numChannels, std::size_t length, int block) {
    std::vector<std::vector<float>> channels(static_cast<std::size_t>(numChannels), std::vector<float>(length, 0.0f));
    for (auto& c : channels) {
        // Writes the first sample unconditionally, so the length must be at least 1.
        c[0] = 1.0f;
    }
    runInBlocks(process, channels, block);
    // Every channel is excited, but only the first one's response is returned.
    return channels[0];
}

double responseDbAt(const std::vector<float>& impulse, double frequency, double sampleRate) {
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    // One step of the DFT kernel: multiplying by it once per sample makes the phasor e^(-jwn)
    // without a sine and cosine for each n.
    const std::complex<double> rotate = std::polar(1.0, -w);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < impulse.size(); ++n) {
        sum += static_cast<double>(impulse[n]) * phasor;
        phasor *= rotate;
        if ((n & 1023) == 1023) {
            // Rounding in the repeated products slowly moves the phasor off the unit circle, so
            // its length is reset to 1 every 1024 samples.
            phasor /= std::abs(phasor);
        }
    }
    // The floor turns a zero sum into -600 dB instead of minus infinity.
    return 20.0 * std::log10(std::max(std::abs(sum), 1e-30));
}

std::vector<double> logFrequencies(double from, double to, int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        // Equal ratios between neighbours: 100 to 10000 with a count of 3 gives 100, 1000, 10000.
        // The count must be at least 2, since 1 would divide zero by zero.
        out.push_back(from * std::pow(to / from, static_cast<double>(i) / (count - 1)));
    }
    return out;
}

std::vector<float> sine(double frequency, double sampleRate, std::size_t length, double amplitude) {
    std::vector<float> x(length);
    for (std::size_t n = 0; n < length; ++n) {
        x[n] = static_cast<float>(amplitude *
                                  std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(n) / sampleRate));
    }
    return x;
}

std::vector<float> noise(std::size_t length, unsigned seed, double amplitude) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<float> x(length);
    for (float& v : x) {
        v = static_cast<float>(dist(rng));
    }
    return x;
}

double peakAbs(const std::vector<float>& x, std::size_t from, std::size_t to) {
    // An end of 0, the default, or one past the data means the end of the vector.
    if (to == 0 || to > x.size()) {
        to = x.size();
    }
    double peak = 0;
    for (std::size_t i = from; i < to; ++i) {
        peak = std::max(peak, static_cast<double>(std::abs(x[i])));
    }
    return peak;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    // Here the end is taken literally, unlike in peakAbs, so it must not exceed the size; an empty
    // range gives 0.
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

double toDb(double linear) {
    return 20.0 * std::log10(std::max(linear, 1e-30));
}

double dominantFrequency(const std::vector<float>& x, std::size_t from, int log2n, double sampleRate) {
    const std::size_t n = std::size_t{1} << log2n;
    std::vector<float> windowed(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
        // Reads 2^log2n samples, so x must hold at least that many after the start.
        windowed[i] = static_cast<float>(x[from + i] * hann);
    }
    std::vector<float> re(n / 2), im(n / 2), mags(n / 2);
    SplitComplex split{re.data(), im.data()};
    // The n real samples are handed over as n / 2 interleaved pairs, which lets a real transform
    // of length n work in two half-length arrays.
    splitFromInterleaved(windowed.data(), 2, split, 1, n / 2);
    RealFFT(log2n).transform(split, RealFFT::Direction::Forward);
    magnitudes(split, 1, mags.data(), 1, n / 2);
    // Clears bin 0 so that a constant offset cannot win the peak search.
    mags[0] = 0;
    const std::size_t k = static_cast<std::size_t>(std::max_element(mags.begin(), mags.end()) - mags.begin());
    double offset = 0;
    // A peak in the last bin has no right-hand neighbour to fit, so it keeps the plain bin
    // frequency.
    if (k > 0 && k + 1 < mags.size()) {
        const double a = std::log(mags[k - 1] + 1e-20), b = std::log(mags[k] + 1e-20),
                     c = std::log(mags[k + 1] + 1e-20);
        // Vertex of the parabola through the three log magnitudes, in bins from k. With a = 1, b =
        // 3, c = 2 it is 0.5 * -1 / -3 = 0.17, towards the larger neighbour.
        offset = 0.5 * (a - c) / (a - 2 * b + c);
    }
    // Bins are sampleRate / n apart: 11.72 Hz at 48000 and log2n = 12.
    return (static_cast<double>(k) + offset) * sampleRate / static_cast<double>(n);
}

bool allFinite(const std::vector<float>& x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

std::vector<float> highPassed(const std::vector<float>& x, double sampleRate) {
    const double w = 2 * std::numbers::pi * 4000.0 / sampleRate;
    std::vector<double> y(x.begin(), x.end());
    // Quality factors of the four second-order sections of an eighth-order Butterworth filter.
    // Each section's gain at 4 kHz equals its q, and their product is 0.707, so the cascade is 3
    // dB down there.
    for (const double q : {0.5098, 0.6013, 0.9000, 2.5629}) {
        const double alpha = std::sin(w) / (2 * q);
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        const double b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0;
        const double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
        // Each section starts from silence and filters the previous section's output in place.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y) {
            const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            // The input must go into the history before v is overwritten with the output below.
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return {y.begin(), y.end()};
}

} // namespace dsp::test
