/*
 * Collects samples into fixed blocks, measures the bass, mid and treble energy of each full block
 * with a real FFT, and nudges one factor per band down or up. Each analysis starts from the
 * factors the last one left, so results depend on the whole run of blocks and not on the current
 * one alone. The bass and treble results go into a small ring together with the sample position
 * where the block ended.
 */
#include "engine/effects/BassTreble.h"

#include "platform/audio/dsp/VectorOps.h"

#include <algorithm>
#include <cstring>

namespace {

double sum(const float* magnitudes, int32_t first, int32_t count) noexcept {
    double total = 0;
    for (int32_t i = first; i < first + count; ++i) {
        total += magnitudes[i];
    }
    return total;
}

} // namespace

BassTreble::BassTreble(int32_t initialCapacity)
    : capacity(initialCapacity), realBuffer_(kFFTSize, 0.0f), imagBuffer_(kFFTSize, 0.0f),
      magnitudes_(kFFTSize / 2, 0.0f), samples_(static_cast<size_t>(kFFTSize + initialCapacity), 0.0f),
      fft_(static_cast<int>(kLog2Size)) {}

// Only ever grows. Resizing can move the storage, so it must not overlap a call to addSamples.
void BassTreble::reserve(int32_t count) {
    if (count > capacity) {
        capacity = count;
        samples_.resize(static_cast<size_t>(fftSize + count), 0.0f);
    }
}

// real-time
void BassTreble::addSamples(const float* input, int32_t count) noexcept {
    if (!input || count <= 0) {
        return;
    }
    while (count > 0) {
        // Stops at the block's end, so a call may be longer than the capacity: from an empty
        // block, 5000 samples go in as 2048, 2048 and 904.
        const auto take = static_cast<int32_t>(std::min<int64_t>(count, fftSize - fill));
        std::memcpy(samples_.data() + fill, input, static_cast<size_t>(take) * sizeof(float));
        fill += take;
        fed_ += take;
        input += take;
        count -= take;
        if (fill >= fftSize) {
            // A full block is dropped when disabled, yet its samples still count in fed_, so later
            // positions stay on the same grid.
            if (enabled) {
                analyse(samples_.data());
                // fed_ already includes this block, so the position is its end; the slot
                // overwrites the analysis made kKeptChanges earlier.
                changes_[static_cast<size_t>(changeCount_ % kKeptChanges)] = {fed_, bassFactor, trebleFactor};
                ++changeCount_;
            }
            fill = 0;
        }
    }
}

// real-time
void BassTreble::analyse(const float* block) noexcept {
    const int32_t n = fftSize;
    const dsp::SplitComplex split{realBuffer_.data(), imagBuffer_.data()};
    // Even samples become the real parts and odd ones the imaginary parts, the packing for a real
    // FFT of n samples in n / 2 pairs.
    dsp::splitFromInterleaved(block, 2, split, 1, static_cast<size_t>(n / 2));
    fft_.transform(split, dsp::RealFFT::Direction::Forward);
    dsp::magnitudes(split, 1, magnitudes_.data(), 1, static_cast<size_t>(n / 2));
    const float* m = magnitudes_.data();

    // Scales the thresholds with the block size; it is 1 for 2048 samples.
    const double k = n / 2048.0;
    // At 2048 samples bass covers bins 3 to 7 in soft mode and 0 to 7 otherwise, treble 512 to
    // 1023, and mid 190 to 253 in soft mode or 167 to 234 otherwise.
    const double bass = softMode ? sum(m, 3 * n / 2048, 5 * n / 2048) : sum(m, 0, n / 256);
    const double treble = sum(m, n / 4, n / 2 - n / 4);
    const double mid = softMode ? sum(m, 190 * n / 2048, n / 32) : sum(m, 167 * n / 2048, 68 * n / 2048);

    if (softMode) {
        const double s = bass / 5;
        // The drop grows with the excess: s = 206.5 takes 81.5 / 163 = 0.5 off at once, while a
        // quiet block returns only 0.01.
        bassFactor = s > 125 * k ? static_cast<float>(std::max(0.15, bassFactor + (s - 125 * k) / -163.0))
                                 : static_cast<float>(std::min(1.0, bassFactor + 0.01));
        const double level = mid / 64;
        if (level > 6 * k) {
            midFactor = static_cast<float>(std::max(0.0, midFactor + (level - 6 * k) / -3.7));
            midChanged = true;
        } else if (midFactor < 1) {
            // Not capped, so 0.99 becomes 1.01; the next quiet block sets exactly 1 and clears
            // midChanged.
            midFactor = static_cast<float>(midFactor + 0.02);
            midChanged = true;
        } else {
            midFactor = 1;
            midChanged = false;
        }
    } else {
        const double s = bass / 100;
        // At s = 11 the factor loses 6 / 24 = 0.25, and 250 quiet blocks are needed to regain it.
        bassFactor = s > 5 * k ? static_cast<float>(std::max(0.5, bassFactor + (s - 5 * k) / -24.0))
                               : static_cast<float>(std::min(1.0, bassFactor + 0.001));
        const double level = mid / 10000;
        if (level > 6.4 * k) {
            midFactor = static_cast<float>(std::max(0.0, midFactor + (level - 6.4 * k) / -24.0));
            midChanged = true;
        } else if (midFactor < 1) {
            midFactor = static_cast<float>(midFactor + 0.002);
            midChanged = true;
        } else {
            midFactor = 1;
            midChanged = false;
        }
    }
    // Both modes share the treble rule: t = 8.8 takes 2.8 / 14 = 0.2 off, and the factor stops at
    // 0.6.
    const double t = treble / 100;
    trebleFactor = t > 6 * k ? static_cast<float>(std::max(0.6, trebleFactor + (t - 6 * k) / -14.0))
                             : static_cast<float>(std::min(1.0, trebleFactor + 0.001));
}
