#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// Measurement helpers shared by the signal-processing tests.
namespace dsp::test {

// Runs a processor over channels of samples in blocks of `block` frames, in place.
using BlockProcessor = std::function<void(float* const* channels, int numChannels, int frames)>;
void runInBlocks(const BlockProcessor& process, std::vector<std::vector<float>>& channels, int block);

// The processor's response to a unit impulse on every channel, `length` samples long.
std::vector<float> impulseResponse(const BlockProcessor& process, int numChannels, std::size_t length, int block = 512);

// |H(f)| in dB of an impulse response, by a direct DFT at exactly f.
double responseDbAt(const std::vector<float>& impulse, double frequency, double sampleRate);

// Log-spaced frequencies from `from` to `to` inclusive.
std::vector<double> logFrequencies(double from, double to, int count);

std::vector<float> sine(double frequency, double sampleRate, std::size_t length, double amplitude = 1.0);
std::vector<float> noise(std::size_t length, unsigned seed, double amplitude = 1.0);

double peakAbs(const std::vector<float>& x, std::size_t from = 0, std::size_t to = 0);
double rms(const std::vector<float>& x, std::size_t from, std::size_t to);
double toDb(double linear);

// Frequency of the strongest component of x[from, from + 2^log2n), with a Hann window and quadratic interpolation
// of the log magnitudes around the peak.
double dominantFrequency(const std::vector<float>& x, std::size_t from, int log2n, double sampleRate);

bool allFinite(const std::vector<float>& x);

// An eighth-order high-pass at 4 kHz: what passes of a low tone is what a change of settings added (its clicks).
std::vector<float> highPassed(const std::vector<float>& x, double sampleRate);

} // namespace dsp::test
