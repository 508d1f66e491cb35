#pragma once

#include "platform/audio/dsp/RealFFT.h"

#include <array>
#include <cstdint>
#include <vector>

// A per-channel band analyser for the 3D surround effect's woofer and tweeter feeds. Every 2048 samples it takes one
// real FFT of the block and moves three factors in [0, 1]: the bass factor and the treble factor, which scale the
// woofer and tweeter, down while their band is loud and slowly back up while it is quiet, and the mid factor, which
// the effect passes on to the graphic equalizer as its mid level. The effect of all three is an automatic limit of
// heavy bass or harsh treble. The soft rule set follows the chain's soft rendering.
//
// Threads: reserve and setSoftMode on the main thread, addSamples on the render thread, which also reads the
// factors and the changes. All memory is sized by the constructor; addSamples never allocates.
class BassTreble {
public:
    static constexpr int32_t kFFTSize = 2048;
    static constexpr int64_t kLog2Size = 11;

    // What one analysis left the bass and treble factors at, and where: `position` counts the samples fed before
    // the block's end, so that a reader can apply it at that very sample whatever the cycles were.
    struct Change {
        int64_t position = 0;
        float bass = 1.0f;
        float treble = 1.0f;
    };
    // Analyses kept for readers; at most three end in one slice of 4096, so this holds well over two slices.
    static constexpr int64_t kKeptChanges = 16;

    explicit BassTreble(int32_t capacity = 512);

    void setSoftMode(bool soft) { softMode = soft; }
    // Room for `count` samples per call, keeping what waits. Main thread.
    void reserve(int32_t count);
    // Appends samples and analyses (when enabled) every block of kFFTSize consecutive samples as it fills, a call
    // that ends one block starting the next with its remaining samples: every block begins at a multiple of
    // kFFTSize samples fed, so the analyses are the same whatever size the calls have. // real-time
    void addSamples(const float* input, int32_t count) noexcept;

    // Samples fed since creation. // real-time
    int64_t fed() const noexcept { return fed_; }
    // Analyses recorded since creation; change(i) for the last kKeptChanges of them. // real-time
    int64_t changeCount() const noexcept { return changeCount_; }
    const Change& change(int64_t index) const noexcept { return changes_[static_cast<size_t>(index % kKeptChanges)]; }

    // Analyses one block of kFFTSize samples. // real-time
    void analyse(const float* block) noexcept;

    int32_t fftSize = kFFTSize;
    int32_t capacity = 0;
    int64_t fill = 0;
    int64_t log2Size = kLog2Size;
    bool enabled = true;
    bool softMode = false;
    float bassFactor = 1.0f;
    float trebleFactor = 1.0f;
    float midFactor = 1.0f;
    bool midChanged = true;

    const std::vector<float>& samples() const { return samples_; }

private:
    std::vector<float> realBuffer_;
    std::vector<float> imagBuffer_;
    std::vector<float> magnitudes_;
    std::vector<float> samples_;
    dsp::RealFFT fft_;
    int64_t fed_ = 0;
    int64_t changeCount_ = 0;
    std::array<Change, kKeptChanges> changes_{};
};
